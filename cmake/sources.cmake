# SPDX-License-Identifier: MIT
# The sources of every target. A new source file is listed here (CI
# checks that every tracked source is).

# The system layer.
set(LOMBRIX_SOURCES
  ${PROJECT_SOURCE_DIR}/src/system/audio_frame_header.cpp
  ${PROJECT_SOURCE_DIR}/src/system/audio_tags.cpp
  ${PROJECT_SOURCE_DIR}/src/system/descriptor_feed.cpp
  ${PROJECT_SOURCE_DIR}/src/system/elementary_stream.cpp
  ${PROJECT_SOURCE_DIR}/src/system/fed_stream.cpp
  ${PROJECT_SOURCE_DIR}/src/system/file_stream.cpp
  ${PROJECT_SOURCE_DIR}/src/system/fill_worker.cpp
  ${PROJECT_SOURCE_DIR}/src/system/frame_chain.cpp
  ${PROJECT_SOURCE_DIR}/src/system/frame_index.cpp
  ${PROJECT_SOURCE_DIR}/src/system/frame_scan.cpp
  ${PROJECT_SOURCE_DIR}/src/system/input_file.cpp
  ${PROJECT_SOURCE_DIR}/src/system/lombrix_api.cpp
  ${PROJECT_SOURCE_DIR}/src/system/lombrix_stream.cpp
  ${PROJECT_SOURCE_DIR}/src/system/stream_probe.cpp
  ${PROJECT_SOURCE_DIR}/src/system/stream_tags.cpp
  ${PROJECT_SOURCE_DIR}/src/system/stream_timing.cpp
  ${PROJECT_SOURCE_DIR}/src/system/system_stream.cpp
  ${PROJECT_SOURCE_DIR}/src/system/system_stream_demux.cpp
  ${PROJECT_SOURCE_DIR}/src/system/vbr_header.cpp
)

# The library, built once for both the shared library and the tests' archive.
set(VELOPHON_SOURCES
  ${PROJECT_SOURCE_DIR}/src/boundary/control.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/export_table.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/gapless_resume.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/library_entry.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/library_state.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/playback_exports.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/playback_settings.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/seek_preroll.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/stream_exports.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/stream_reset.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/decoder_instance.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/frame_drivers.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/frame_header.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/info_tag.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer1.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer12_state.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer1_frame_plan.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer2.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer2_allocation_tables.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer2_dequantise_scale.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer2_read_plan.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_antialias.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_antialias_vector.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_dequantise.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_dequantise_bands.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_huffman.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_huffman_lookup.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_huffman_subtables.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_huffman_tables.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_hybrid.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_imdct.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_imdct_tables.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_imdct_vector.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_overlap.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_power_tables.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_reorder.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_scale_factor_bands.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_scale_factor_partitions.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_scale_factors.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_side_info.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/layer3_stereo.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/scale_factor_table.cpp
  ${PROJECT_SOURCE_DIR}/src/decode/stream_tables.cpp
  ${PROJECT_SOURCE_DIR}/src/handle/decoder_handle.cpp
  ${PROJECT_SOURCE_DIR}/src/handle/error_text.cpp
  ${PROJECT_SOURCE_DIR}/src/handle/feed_buffer.cpp
  ${PROJECT_SOURCE_DIR}/src/handle/handle_api.cpp
  ${PROJECT_SOURCE_DIR}/src/input/bit_reader.cpp
  ${PROJECT_SOURCE_DIR}/src/input/frame_check.cpp
  ${PROJECT_SOURCE_DIR}/src/input/frame_sync.cpp
  ${PROJECT_SOURCE_DIR}/src/input/input_ring.cpp
  ${PROJECT_SOURCE_DIR}/src/input/main_data_reservoir.cpp
  ${PROJECT_SOURCE_DIR}/src/input/stream_damage.cpp
  ${PROJECT_SOURCE_DIR}/src/input/stream_source.cpp
  ${PROJECT_SOURCE_DIR}/src/input/system_layer.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/cpu_level.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/null_output.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/os_events.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/os_file_writes.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/os_handles.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/os_strings.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/os_threads.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/output_backend.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/sample_containers.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/wav_file_output.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/wave_formats.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/wave_out.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/wave_out_device.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/wave_out_registry.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/wave_out_service.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/wave_out_volume.cpp
  ${PROJECT_SOURCE_DIR}/src/playback/benchmark.cpp
  ${PROJECT_SOURCE_DIR}/src/playback/buffer_fill.cpp
  ${PROJECT_SOURCE_DIR}/src/playback/device_output.cpp
  ${PROJECT_SOURCE_DIR}/src/playback/echo.cpp
  ${PROJECT_SOURCE_DIR}/src/playback/feeder.cpp
  ${PROJECT_SOURCE_DIR}/src/playback/output_ring.cpp
  ${PROJECT_SOURCE_DIR}/src/playback/stream_dump.cpp
  ${PROJECT_SOURCE_DIR}/src/playback/wav_capture.cpp
  ${PROJECT_SOURCE_DIR}/src/playback/wave_format_header.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/first_frame_tag.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/gapless_trim.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/layer3_granule_path.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/layer3_time_slots.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/output_channels.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/polyphase_synthesis_avx2.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/polyphase_synthesis_avx512.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/polyphase_synthesis_sse2.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/precise_synthesis_avx2.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/precise_synthesis_avx512.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/precise_synthesis_sse2.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/precise_tables.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/precise_window_table.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/subband_equaliser.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/synthesis_window_table.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/transform_coefficients.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/transform_pairs.cpp
)

# The alsa output device (when ALSA's headers are there).
set(VELOPHON_ALSA_SOURCES
  ${PROJECT_SOURCE_DIR}/src/platform/alsa_library.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/alsa_output.cpp
)

# Built twice: without the tests' hooks for the shared library, with them for the tests' archive.
set(VELOPHON_HOOKED_SOURCES
  ${PROJECT_SOURCE_DIR}/src/platform/os_clocks.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/os_memory.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/polyphase_synthesis.cpp
  ${PROJECT_SOURCE_DIR}/src/synthesis/precise_synthesis.cpp
)

# Load and unload hooks of the shared library.
set(VELOPHON_ENTRY_SOURCES
  ${PROJECT_SOURCE_DIR}/src/boundary/shared_object_entry.cpp
)

# The player.
set(PLAYER_SOURCES
  ${PROJECT_SOURCE_DIR}/tools/velophon/bench_command.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/damage_notice.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/decode_command.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/device_list.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/info_command.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/main.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/messages.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/next_file.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/options.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/pcm_tap.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/play_command.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/play_list.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/progress.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/stream_session.cpp
  ${PROJECT_SOURCE_DIR}/tools/velophon/terminal.cpp
)

# The tests' support library.
set(TEST_SUPPORT_SOURCES
  ${PROJECT_SOURCE_DIR}/tests/support/bench_streams.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/conformance_streams.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/decode_harness.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/fake_system_layer.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/library_reset.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/pcm_accuracy.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/playback_polls.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/scripted_device.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/system_layer_binding.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/test_files.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/test_streams.cpp
)

# One test program per suite.
set(TEST_SUITES allocation boundary conformance decode handle input platform playback player replay stress synthesis system)
set(TEST_SOURCES_allocation
  ${PROJECT_SOURCE_DIR}/tests/allocation/decode_allocation_test.cpp
)

set(TEST_SOURCES_boundary
  ${PROJECT_SOURCE_DIR}/tests/boundary/control_commands_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/boundary/control_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/boundary/export_surface_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/boundary/gapless_exports_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/boundary/library_reset_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/boundary/playback_exports_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/boundary/seek_preroll_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/boundary/stream_exports_test.cpp
)

set(TEST_SOURCES_conformance
  ${PROJECT_SOURCE_DIR}/tests/conformance/conformance_set_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/conformance/encoder_streams_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/conformance/layer12_conformance_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/conformance/layer3_conformance_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/conformance/lower_rate_conformance_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/conformance/precise_conformance_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/conformance/whole_playback_test.cpp
)

set(TEST_SOURCES_decode
  ${PROJECT_SOURCE_DIR}/tests/decode/decoder_instances_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/frame_drivers_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/frame_header_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/info_tag_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer12_accuracy_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer12_fast_forms_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer1_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer2_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_antialias_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_antialias_vector_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_dequantise_bands_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_dequantise_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_huffman_lookup_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_huffman_regions_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_huffman_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_hybrid_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_imdct_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_imdct_vector_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_reorder_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_reservoir_reads_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_reservoir_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_scale_factors_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_side_info_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/layer3_stereo_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/decode/undecodable_frames_test.cpp
)

set(TEST_SOURCES_handle
  ${PROJECT_SOURCE_DIR}/tests/handle/decoder_handle_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/handle/handle_support.cpp
  ${PROJECT_SOURCE_DIR}/tests/handle/stream_info_test.cpp
)

set(TEST_SOURCES_input
  ${PROJECT_SOURCE_DIR}/tests/input/bit_reader_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/input/bit_window_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/input/frame_sync_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/input/input_ring_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/input/stream_change_sync_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/input/stream_damage_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/input/stream_edges_test.cpp
)

set(TEST_SOURCES_platform
  ${PROJECT_SOURCE_DIR}/tests/platform/cpu_level_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/os_services_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/output_backends_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/sample_containers_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/scripted_device_test.cpp
)

set(TEST_SOURCES_playback
  ${PROJECT_SOURCE_DIR}/tests/playback/benchmark_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/playback/device_output_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/playback/echo_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/playback/feeder_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/playback/feeder_threads_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/playback/playback_fixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/playback/stream_dump_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/playback/stream_fill_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/playback/wav_capture_test.cpp
)

set(TEST_SOURCES_player
  ${PROJECT_SOURCE_DIR}/tests/player/player_cpu_levels_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_damage_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_decode_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_devices_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_errors_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_fixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_gapless_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_info_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_play_list_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_play_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_process.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_stream_changes_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/player/player_terminal_test.cpp
)

set(TEST_SOURCES_replay
  ${PROJECT_SOURCE_DIR}/tests/replay/fuzz_entry_sources.cpp
  ${PROJECT_SOURCE_DIR}/tests/replay/replay_test.cpp
)

set(TEST_SOURCES_stress
  ${PROJECT_SOURCE_DIR}/tests/stress/bad_input_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/stress/device_failure_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/stress/export_sequences.cpp
  ${PROJECT_SOURCE_DIR}/tests/stress/export_stress_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/stress/rebuild_after_end_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/stress/stopped_playback_test.cpp
)

set(TEST_SOURCES_synthesis
  ${PROJECT_SOURCE_DIR}/tests/synthesis/bench_stream_checksum_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/synthesis/gapless_decode_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/synthesis/half_rate_band_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/synthesis/layer3_time_slots_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/synthesis/output_channels_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/synthesis/polyphase_synthesis_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/synthesis/precise_stream_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/synthesis/precise_synthesis_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/synthesis/subband_equaliser_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/synthesis/synthesis_kernel_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/synthesis/synthesis_tables_test.cpp
)

set(TEST_SOURCES_system
  ${PROJECT_SOURCE_DIR}/tests/system/fed_stream_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/system/frame_index_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/system/library_stream_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/system/lombrix_stream_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/system/plain_file_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/system/scheduled_fill_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/system/stream_tags_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/system/stream_timing_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/system/system_stream_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/system/system_test_streams.cpp
)

# The benchmarks.
set(BENCH_SOURCES
  ${PROJECT_SOURCE_DIR}/bench/bench_bit_reader.cpp
  ${PROJECT_SOURCE_DIR}/bench/bench_dequantise.cpp
  ${PROJECT_SOURCE_DIR}/bench/bench_frame_index.cpp
  ${PROJECT_SOURCE_DIR}/bench/bench_huffman.cpp
  ${PROJECT_SOURCE_DIR}/bench/bench_hybrid.cpp
  ${PROJECT_SOURCE_DIR}/bench/bench_layer2.cpp
  ${PROJECT_SOURCE_DIR}/bench/bench_stereo.cpp
  ${PROJECT_SOURCE_DIR}/bench/bench_streams.cpp
  ${PROJECT_SOURCE_DIR}/bench/bench_synthesis.cpp
)
