# SPDX-License-Identifier: MIT
# Runs the example on a stream of 44100 encoded stereo samples: the output
# holds exactly their floats.
execute_process(COMMAND ${PROGRAM} ${INPUT} ${OUTPUT} RESULT_VARIABLE result OUTPUT_VARIABLE printed)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "decode_to_float failed (${result})")
endif()
file(SIZE ${OUTPUT} size)
file(REMOVE ${OUTPUT})
if(NOT size EQUAL BYTES OR NOT printed MATCHES "^44100 sample frames, 44100 Hz, 2 channels")
  message(FATAL_ERROR "decode_to_float wrote ${size} bytes, printed: ${printed}")
endif()
