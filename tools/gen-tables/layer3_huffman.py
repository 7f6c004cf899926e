#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Generates src/decode/layer3_huffman_tables.cpp, the 34 Layer III Huffman
table descriptors and their decoding trees, from iso-tables/huffman.txt.

A tree is an array of two-byte node records, record 0 the root:
  [0] == 0          leaf; [1] = x * 16 + y
  otherwise         inner node; byte [bit] is the forward distance, in records,
                    to the child for that bit. A distance of 250 or more lands
                    on a carrier record whose byte [bit] holds the rest of the
                    distance (repeated while it is 250 or more).
Layout: an inner node's bit-1 child follows it directly, its bit-0 child
follows the whole bit-1 subtree. Where that distance is 250 or more, a
carrier record is inserted 250..255 records after the node, after a leaf.

Usage: layer3_huffman.py [TABLES_DIR] [OUTPUT]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "../../../shared/iso-tables")
OUTPUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "../../src/decode/layer3_huffman_tables.cpp")

CHAIN_LIMIT = 250


def read_tables(path):
    """Returns (pairs, quads): pairs[n] = dict with xlen, ylen, linbits, and
    codes {(x, y): bits} or same-as M or none; quads['A'|'B'] = codes."""
    pairs, quads = {}, {}
    current = None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split(" ")
            if fields[0] == "table":
                n, xlen, ylen, linbits = (int(v) for v in fields[1:5])
                current = {"xlen": xlen, "ylen": ylen, "linbits": linbits, "codes": {}, "same": None}
                pairs[n] = current
            elif fields[0] == "quadtable":
                current = {"codes": {}}
                quads[fields[1]] = current
            elif fields[0] == "no-code":
                current["codes"] = None
            elif fields[0] == "same-code-as":
                current["same"] = int(fields[1])
            elif len(fields) == 4:
                x, y, length, bits = int(fields[0]), int(fields[1]), int(fields[2]), fields[3]
                assert len(bits) == length
                current["codes"][(x, y)] = bits
            elif len(fields) == 6:
                v, w, x, y = (int(c) for c in fields[0:4])
                length, bits = int(fields[4]), fields[5]
                assert len(bits) == length
                current["codes"][(0, v * 8 + w * 4 + x * 2 + y)] = bits
            else:
                raise ValueError("unexpected line: " + line)
    return pairs, quads


def build_tree(codes):
    """Binary trie: a leaf is (x, y), an inner node is [child0, child1]."""
    root = [None, None]
    for value, bits in codes.items():
        node = root
        for i, bit in enumerate(bits):
            b = int(bit)
            if i == len(bits) - 1:
                assert node[b] is None, "code is not prefix-free"
                node[b] = value
            else:
                if node[b] is None:
                    node[b] = [None, None]
                assert isinstance(node[b], list), "code is not prefix-free"
                node = node[b]
    return root


def lay_out(tree):
    """Node records of the tree: preorder with the bit-1 child first, plus a
    carrier wherever a distance reaches 250. A carrier is placed 250..255
    records after its node, right after a leaf, so that every bit-1 child
    still follows its parent directly."""
    order = []  # nodes in preorder; a carrier is ("carrier", node, bit)

    def visit(node):
        order.append(node)
        if isinstance(node, list):
            assert node[0] is not None and node[1] is not None, "code is not complete"
            visit(node[1])
            visit(node[0])

    visit(tree)
    while True:
        position = {id(item): i for i, item in enumerate(order)}
        carried = {(id(item[1]), item[2]) for item in order if isinstance(item, tuple) and item[0] == "carrier"}
        missing = None
        for i, item in enumerate(order):
            if isinstance(item, list):
                for bit in (0, 1):
                    if position[id(item[bit])] - i >= CHAIN_LIMIT and (id(item), bit) not in carried:
                        missing = (i, item, bit)
                        break
            if missing:
                break
        if missing is None:
            break
        i, item, bit = missing
        spot = next(p for p in range(i + CHAIN_LIMIT, i + 256) if not isinstance(order[p - 1], list))
        order.insert(spot, ("carrier", item, bit))

    position = {id(item): i for i, item in enumerate(order)}
    carrier_at = {(id(item[1]), item[2]): i for i, item in enumerate(order)
                  if isinstance(item, tuple) and item[0] == "carrier"}
    records = []
    for i, item in enumerate(order):
        if isinstance(item, list):
            distances = []
            for bit in (0, 1):
                if (id(item), bit) in carrier_at:
                    distances.append(carrier_at[(id(item), bit)] - i)
                else:
                    distances.append(position[id(item[bit])] - i)
                assert 0 < distances[-1] < 256
            records.append(tuple(distances))
        elif item[0] == "carrier":
            _, node, bit = item
            rest = position[id(node[bit])] - i
            assert 0 < rest < CHAIN_LIMIT
            records.append((rest, 0) if bit == 0 else (0, rest))
        else:
            x, y = item
            records.append((0, x * 16 + y))
    return records


def walk(records, bits):
    """Decodes with the records as the decoder does; returns (value, bits used)."""
    at, used = 0, 0
    while records[at][0] != 0:
        b = int(bits[used])
        used += 1
        step = records[at][b]
        while step >= CHAIN_LIMIT:
            at += step
            step = records[at][b]
        at += step
    return records[at][1], used


def check(records, codes):
    for (x, y), bits in codes.items():
        value, used = walk(records, bits + "0" * 32)
        assert value == x * 16 + y and used == len(bits), (x, y, bits)
        value, used = walk(records, bits + "1" * 32)
        assert value == x * 16 + y and used == len(bits), (x, y, bits)


def main():
    pairs, quads = read_tables(os.path.join(TABLES, "huffman.txt"))
    assert sorted(pairs) == list(range(32)) and sorted(quads) == ["A", "B"]

    trees = {}  # name -> records
    descriptors = []  # (number, tree name or None, xlen, ylen, linbits)
    for n in range(32):
        t = pairs[n]
        if t["codes"] is None:
            descriptors.append((n, None, 0, 0, 0))
            continue
        owner = t["same"] if t["same"] is not None else n
        if owner not in trees:
            codes = pairs[owner]["codes"]
            assert len(codes) == t["xlen"] * t["ylen"]
            records = lay_out(build_tree(codes))
            check(records, codes)
            trees[owner] = records
        descriptors.append((n, owner, t["xlen"], t["ylen"], t["linbits"]))
    for number, name in ((32, "A"), (33, "B")):
        codes = quads[name]["codes"]
        assert len(codes) == 16
        records = lay_out(build_tree(codes))
        check(records, codes)
        trees[number] = records
        descriptors.append((number, number, 1, 16, 0))

    out = [
        "// SPDX-License-Identifier: MIT",
        "// Generated by tools/gen-tables/layer3_huffman.py from iso-tables/huffman.txt.",
        "// Do not edit.",
        '#include "decode/layer3_huffman.h"',
        "",
        "namespace velophon {",
        "",
        "namespace {",
        "",
    ]
    for owner in sorted(trees):
        records = trees[owner]
        users = [d[0] for d in descriptors if d[1] == owner]
        label = f"tables {users[0]}..{users[-1]}" if len(users) > 1 else f"table {users[0]}"
        out.append(f"// {label}: {len(records)} records")
        out.append(f"const uint8_t tree{owner}[{len(records)}][2] = {{")
        line = "   "
        for a, b in records:
            item = f" {{{a}, {b}}},"
            if len(line) + len(item) > 110:
                out.append(line)
                line = "   "
            line += item
        out.append(line)
        out.append("};")
        out.append("")
    out += ["}  // namespace", "", "const HuffmanTable huffmanTables[34] = {"]
    for number, owner, xlen, ylen, linbits in descriptors:
        if owner is None:
            out.append(f"    {{{number}, 0, 0, 0, 0, nullptr}},")
        else:
            out.append(f"    {{{number}, {len(trees[owner])}, {xlen}, {ylen}, {linbits}, tree{owner}}},")
    out += ["};", "", "}  // namespace velophon", ""]
    with open(OUTPUT, "w") as f:
        f.write("\n".join(out))
    for number, owner, xlen, ylen, linbits in descriptors:
        print(number, len(trees[owner]) if owner is not None else 0, xlen, ylen, linbits)


if __name__ == "__main__":
    main()
