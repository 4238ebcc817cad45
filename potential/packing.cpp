#include "packing.h"

#include "blocking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>

namespace {

// packPoints for groups of `group` points: column by column, so that the
// reads go through each column in order, as the memory's prefetch follows
// them best (the writes land in the packing, in the cache).  A group's
// coordinate j is a run of `group` doubles in its column, copied at a
// fixed size (a few vector moves), or for one row shared by every point
// (step 0) that row's value repeated.
template <int group>
void packGroups(const double *matrix, std::ptrdiff_t step, std::ptrdiff_t stride, Span points,
                int numParams, double *packed)
{
    const std::ptrdiff_t groupLength = static_cast<std::ptrdiff_t>(group) * numParams;
    for (int j = 0; j < numParams; ++j) {
        const double *column = matrix + points.first * step + j * stride;
        double *to = packed + j * group;
        const std::ptrdiff_t whole = points.count / group * group;
        for (std::ptrdiff_t g = 0; g < whole; g += group, to += groupLength) {
            if (step == 1) {
                std::memcpy(to, column + g, sizeof(double) * group);
            } else {
                std::fill(to, to + group, *column);
            }
        }
        // A last, partial group: zeros after its last point.
        const std::ptrdiff_t rest = points.count - whole;
        if (rest > 0) {
            std::fill(to, to + group, 0.0);
            if (step == 1) {
                std::memcpy(to, column + whole, sizeof(double) * rest);
            } else {
                std::fill(to, to + rest, *column);
            }
        }
    }
}

} // namespace

void packPoints(const double *matrix, std::ptrdiff_t step, std::ptrdiff_t stride, Span points,
                int numParams, int group, double *packed)
{
    if (group == 8) {
        packGroups<8>(matrix, step, stride, points, numParams, packed);
    } else if (group == 4) {
        packGroups<4>(matrix, step, stride, points, numParams, packed);
    } else {
        packGroups<1>(matrix, step, stride, points, numParams, packed);
    }
}

void localityOrder(const PointSet &points, Span rows, int *order)
{
    const std::ptrdiff_t stride = points.numRows;
    const int count = static_cast<int>(rows.count);
    // The columns of widest range within the rows, and their ranges.
    const int numKeys = std::min(points.numParams, 3);
    int keyColumn[3] = {0, 0, 0};
    double low[3] = {0.0, 0.0, 0.0};
    double width[3] = {0.0, 0.0, 0.0};
    double widest[3] = {-1.0, -1.0, -1.0};
    for (int j = 0; j < points.numParams; ++j) {
        const double *column = points.rows + rows.first + j * stride;
        const auto range = std::minmax_element(column, column + count);
        const double w = *range.second - *range.first;
        for (int c = 0; c < numKeys; ++c) {
            if (w > widest[c]) {
                for (int d = numKeys - 1; d > c; --d) {
                    widest[d] = widest[d - 1];
                    keyColumn[d] = keyColumn[d - 1];
                    low[d] = low[d - 1];
                }
                widest[c] = w;
                keyColumn[c] = j;
                low[c] = *range.first;
                break;
            }
        }
    }
    for (int c = 0; c < numKeys; ++c) {
        width[c] = widest[c] > 0.0 && std::isfinite(widest[c]) ? widest[c] : 0.0;
    }
    // Each row's place in 21 bits a column, interleaved, the widest
    // column's bit first: the first cut of the rows is across it.
    std::uint64_t key[maxBlockRows];
    for (int r = 0; r < count; ++r) {
        std::uint64_t k = 0;
        for (int c = 0; c < numKeys; ++c) {
            const double x = points.rows[rows.first + r + keyColumn[c] * stride];
            const double place = width[c] > 0.0 ? (x - low[c]) / width[c] : 0.0;
            const std::uint64_t q =
                place >= 0.0 && place <= 1.0 ? static_cast<std::uint64_t>(place * 2097151.0) : 0;
            for (int b = 0; b < 21; ++b) {
                k |= ((q >> b) & 1u) << (3 * b + 2 - c);
            }
        }
        key[r] = k;
        order[r] = r;
    }
    std::sort(order, order + count, [&key](int a, int b) {
        return key[a] < key[b] || (key[a] == key[b] && a < b);
    });
}

void packRows(const PointSet &points, Span rows, const int *order, int tileRows,
              const double *potentials, double *rowX, double *rowSums)
{
    const std::ptrdiff_t stride = points.numRows;
    const int numParams = points.numParams;
    const int numTiles = static_cast<int>((rows.count + tileRows - 1) / tileRows);
    for (int t = 0; t < numTiles; ++t) {
        for (int j = 0; j < numParams; ++j) {
            for (int r = 0; r < tileRows; ++r) {
                const int row = order[std::min<std::ptrdiff_t>(t * tileRows + r, rows.count - 1)];
                rowX[(t * numParams + j) * tileRows + r] = points.rows[rows.first + row + j * stride];
            }
        }
    }
    for (int r = 0; r < numTiles * tileRows; ++r) {
        rowSums[r] = r < rows.count ? potentials[rows.first + order[r]] : 0.0;
    }
}

void packForSymmetricRows(const PointSet &points, Span span, int paddedCount, int group,
                          double *packed)
{
    const int numParams = points.numParams;
    packPoints(points.data, 1, points.numPoints, span, numParams, group, packed);
    // Whole groups of zeros after the last one packed, up to paddedCount.
    const std::ptrdiff_t groups = (span.count + group - 1) / group;
    const std::ptrdiff_t padded = (paddedCount + group - 1) / group;
    std::fill(packed + groups * group * numParams, packed + std::max(groups, padded) * group * numParams,
              0.0);
}
