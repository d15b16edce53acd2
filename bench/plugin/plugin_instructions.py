#!/usr/bin/env python3
"""Instructions per plugMain call spent outside the GL driver, from a callgrind file of
frame_bench's BM_PluginCall (collection is on only around the calls; see frame_bench.cpp).

Everything collected is the calls' inclusive cost. The driver's share is the inclusive cost of
every call from our side (the module, the bench, libc, libstdc++, libm) into anything else (the
GL dispatch stubs, libglapi, the DRI driver and what it uses); the rest is the plugin's own work,
including the C and C++ runtime it calls itself.

Callgrind counts calls also while it does not collect, so the number of timed calls comes from
the benchmark's output ("calls=").

usage: plugin_instructions.py CALLGRIND_FILE --calls N [--module logotrain_fx.so]
"""
import argparse
import collections
import re
import sys

OURS = ("libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libbenchmark.so", "frame_bench")
NAMED = re.compile(r"^\((\d+)\)(?: (.*))?$")


def parse(path):
    names = {kind: {} for kind in ("ob", "fl", "fn")}
    kind_of = {"ob": "ob", "cob": "ob", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl",
               "fn": "fn", "cfn": "fn"}

    def name(kind, text):
        m = NAMED.match(text)
        if not m:
            return text
        table = names[kind_of[kind]]
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), "?")

    self_cost = collections.Counter()   # (ob, fn) -> Ir
    edges = collections.Counter()       # (ob, fn, cob, cfn) -> inclusive Ir
    total = None
    ob = fn = "?"
    cob = cfn = None
    pending_calls = None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, eq, value = line.partition("=")
            if eq and key in kind_of:
                value = name(key, value)
                if key == "ob":
                    ob = value
                elif key == "fn":
                    fn = value
                    cob = cfn = None
                elif key == "cob":
                    cob = value
                elif key == "cfn":
                    cfn = value
                continue
            if eq and key == "calls":
                pending_calls = int(value.split()[0])
                continue
            if line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
                continue
            if not (line[0].isdigit() or line[0] in "+-*"):
                continue
            parts = line.split()
            ir = int(parts[1]) if len(parts) > 1 else 0
            if pending_calls is not None:
                edge = (ob, fn, cob if cob is not None else ob, cfn)
                edges[edge] += ir
                pending_calls = None
                cob = cfn = None
            else:
                self_cost[(ob, fn)] += ir
    return total, self_cost, edges


def ours(obj):
    return any(part in obj for part in OURS)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--calls", type=int, required=True, help="the calls= counter of BM_PluginCall")
    parser.add_argument("--module", default="logotrain_fx.so")
    args = parser.parse_args()
    total, self_cost, edges = parse(args.file)
    if not total:
        sys.exit("nothing collected: run frame_bench under valgrind --tool=callgrind --collect-atstart=no")

    def is_ours(obj):
        return args.module in obj or ours(obj)

    calls = args.calls
    driver = sum(ir for (ob, fn, cob, cfn), ir in edges.items() if is_ours(ob) and not is_ours(cob))
    own = total - driver

    print(f"plugMain calls collected: {calls}")
    print(f"instructions per call: {total / calls:,.0f} in all, {own / calls:,.0f} outside the GL driver "
          f"({driver / calls:,.0f} in the driver)")

    print("\nthe module's functions, own instructions per call (self):")
    mine = sorted(((ir, fn) for (ob, fn), ir in self_cost.items() if args.module in ob), reverse=True)
    for ir, fn in mine[:15]:
        print(f"  {ir / calls:10,.0f}  {fn}")

    print("\nruntime calls made by the module, inclusive instructions per call:")
    runtime = collections.Counter()
    for (ob, fn, cob, cfn), ir in edges.items():
        if args.module in ob and ours(cob):
            runtime[cfn] += ir
    for cfn, ir in runtime.most_common(12):
        print(f"  {ir / calls:10,.0f}  {cfn}")


if __name__ == "__main__":
    main()
