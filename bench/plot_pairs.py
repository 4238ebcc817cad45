"""Plots time per pair against numParams from kernel_bench's JSON, as SVG."""
import json
import sys

SERIES = [
    ("PlainLoop", "plain loop", "#888888"),
    ("Tiled<computeRowsTiled>", "korvane_f rows (tiled, ordinary exp)", "#1f77b4"),
    ("PipelineRowByRow", "pipeline, whole arrays, row by row", "#ff7f0e"),
    ("Tiled<computeRowsTiledVectorised>", "korvane_fp rows (tiled, SLEEF exp)", "#2ca02c"),
]


def main(source, target):
    runs = json.load(open(source))["benchmarks"]
    points = {}
    for run in runs:
        name, _, args = run["name"].partition("/")
        if "ns_per_pair" in run and args:
            m = int(args.split("/")[1])
            points.setdefault(name, []).append((m, run["ns_per_pair"]))
    width, height, left, bottom = 640, 400, 60, 50
    xmax = 80
    ymax = max(v for series in points.values() for _, v in series) * 1.05

    def xy(m, v):
        return (left + (width - left - 20) * m / xmax,
                height - bottom - (height - bottom - 20) * v / ymax)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>']
    x0, y0 = xy(0, 0)
    x1, y1 = xy(xmax, ymax)
    out.append(f'<path d="M{x0},{y1} L{x0},{y0} L{x1},{y0}" stroke="black" fill="none"/>')
    for m in range(0, xmax + 1, 10):
        x, _ = xy(m, 0)
        out.append(f'<text x="{x}" y="{y0 + 16}" text-anchor="middle">{m}</text>')
    step = 10 ** (len(str(int(ymax))) - 1)
    for v in range(0, int(ymax) + 1, step):
        _, y = xy(0, v)
        out.append(f'<text x="{x0 - 6}" y="{y + 4}" text-anchor="end">{v}</text>')
    out.append(f'<text x="{(x0 + x1) / 2}" y="{height - 10}" text-anchor="middle">numParams</text>')
    out.append(f'<text x="14" y="{(y0 + y1) / 2}" text-anchor="middle" '
               f'transform="rotate(-90 14 {(y0 + y1) / 2})">ns per pair</text>')
    for row, (key, label, colour) in enumerate(SERIES):
        series = sorted(points.get(key, []))
        if not series:
            continue
        path = " ".join(("M" if i == 0 else "L") + "%.1f,%.1f" % xy(m, v)
                        for i, (m, v) in enumerate(series))
        out.append(f'<path d="{path}" stroke="{colour}" stroke-width="2" fill="none"/>')
        out.append(f'<text x="{x0 + 12}" y="{y1 + 14 + 16 * row}" fill="{colour}">{label}</text>')
    out.append("</svg>")
    open(target, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
