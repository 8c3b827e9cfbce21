#include "scenes/LevelData.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "content/LevelTable.h"

namespace citydrive::scenes {

namespace {
using Row = LevelData::Row;

// Where each level starts (position, heading in degrees); its route comes
// from the game's level table.
const std::array<LevelData::Pose, LevelData::kLevelCount> kStarts{{
    /* 0 */ {{0, 0, 0}, 0},
    /* 1 */ {{150, 0, 0}, 90},
    /* 2 */ {{300, 0, 0}, 180},
    /* 3 */ {{450, 0, 0}, 270},
    /* 4 */ {{600, 0, 0}, 0},
    /* 5 */ {{750, 0, 0}, 90},
    /* 6 */ {{900, 0, 0}, 180},
    /* 7 */ {{1050, 0, 0}, 270},
    /* 8 */ {{1200, 0, 0}, 0},
    /* 9 */ {{1350, 0, 0}, 90},
    /* 10 */ {{0, 0, 150}, 180},
    /* 11 */ {{150, 0, 150}, 270},
    /* 12 */ {{300, 0, 150}, 0},
    /* 13 */ {{450, 0, 150}, 90},
    /* 14 */ {{600, 0, 150}, 180},
    /* 15 */ {{750, 0, 150}, 270},
    /* 16 */ {{900, 0, 150}, 0},
    /* 17 */ {{1050, 0, 150}, 90},
    /* 18 */ {{1200, 0, 150}, 180},
    /* 19 */ {{1350, 0, 150}, 270},
    /* 20 */ {{0, 0, 300}, 0},
    /* 21 */ {{150, 0, 300}, 90},
    /* 22 */ {{300, 0, 300}, 180},
    /* 23 */ {{450, 0, 300}, 270},
    /* 24 */ {{600, 0, 300}, 0},
    /* 25 */ {{750, 0, 300}, 90},
    /* 26 */ {{900, 0, 300}, 180},
    /* 27 */ {{1050, 0, 300}, 270},
    /* 28 */ {{1200, 0, 300}, 0},
    /* 29 */ {{1350, 0, 300}, 90},
    /* 30 */ {{0, 0, 450}, 180},
    /* 31 */ {{150, 0, 450}, 270},
    /* 32 */ {{300, 0, 450}, 0},
    /* 33 */ {{450, 0, 450}, 90},
    /* 34 */ {{600, 0, 450}, 180},
    /* 35 */ {{750, 0, 450}, 270},
    /* 36 */ {{900, 0, 450}, 0},
    /* 37 */ {{1050, 0, 450}, 90},
    /* 38 */ {{1200, 0, 450}, 180},
    /* 39 */ {{1350, 0, 450}, 270},
    /* 40 */ {{0, 0, 600}, 0},
    /* 41 */ {{150, 0, 600}, 90},
    /* 42 */ {{300, 0, 600}, 180},
    /* 43 */ {{450, 0, 600}, 270},
    /* 44 */ {{600, 0, 600}, 0},
    /* 45 */ {{750, 0, 600}, 90},
    /* 46 */ {{900, 0, 600}, 180},
    /* 47 */ {{1050, 0, 600}, 270},
    /* 48 */ {{1200, 0, 600}, 0},
    /* 49 */ {{1350, 0, 600}, 90},
}};

std::vector<Row> MakeRows() {
    std::vector<Row> rows;
    for (int level = 0; level < LevelData::kLevelCount; ++level) {
        const auto i = static_cast<std::size_t>(level);
        const content::LevelTable::Route& route = content::LevelTable::Routes()[i];
        rows.push_back({kStarts[i], std::string(route.toPickup), std::string(route.toDropoff)});
    }
    return rows;
}

const std::vector<Row> kRows = MakeRows();

// Each cut-scene tag plays in one level; box 1 stays unused.
const std::vector<LevelData::CutScene> kCutScenes{
    {3, "animation", 0, 2},   {12, "animation2", 2, 7}, {20, "animation3", 3, 3},
    {27, "animation4", 4, 8}, {35, "animation5", 5, 1}, {42, "animation6", 6, 4},
};

struct Walker {
    Vector3 position;
    float heading = 0;
};

// Follows a route's moves from a pose, noting each checkpoint.
void Follow(const std::string& moves, Walker& at, std::vector<Vector3>& out) {
    using Kind = content::LevelTable::Move::Kind;
    for (const auto& move : content::LevelTable::Moves(moves)) {
        if (move.kind == Kind::Left) {
            at.heading -= 90;
        } else if (move.kind == Kind::Right) {
            at.heading += 90;
        } else {
            for (int i = 0; i < move.checkpoints; ++i) {
                at.position += HeadingToDirection(at.heading) * LevelData::kCheckpointSpacing;
                out.push_back(at.position);
            }
        }
    }
}

float Normalised(float heading) {
    while (heading < 0) {
        heading += 360;
    }
    while (heading >= 360) {
        heading -= 360;
    }
    return heading;
}
}  // namespace

const std::vector<Row>& LevelData::Rows() { return kRows; }
const std::vector<LevelData::CutScene>& LevelData::CutScenes() { return kCutScenes; }

namespace {
LevelData::Layout WorkOutLayout(int level);
}  // namespace

const LevelData::Layout& LevelData::LayoutOf(int level) {
    // Worked out once: every level start reads the poses of all fifty.
    static const std::vector<Layout> layouts = [] {
        std::vector<Layout> all;
        for (std::size_t L = 0; L < kRows.size(); ++L) {
            all.push_back(WorkOutLayout(static_cast<int>(L)));
        }
        return all;
    }();
    return layouts.at(static_cast<std::size_t>(level));
}

namespace {
LevelData::Layout WorkOutLayout(int level) {
    using Layout = LevelData::Layout;
    using Pose = LevelData::Pose;
    using CutScene = LevelData::CutScene;
    constexpr float kCheckpointSpacing = LevelData::kCheckpointSpacing;
    Layout layout;
    const Row& row = kRows.at(static_cast<std::size_t>(level));
    layout.start = row.start;
    Walker at{row.start.position, row.start.heading};
    Follow(row.toPickup, at, layout.checkpoints);
    layout.checkpointsBeforePickup = static_cast<int>(layout.checkpoints.size());
    at.position += HeadingToDirection(at.heading) * kCheckpointSpacing;
    layout.pickup = {at.position, Normalised(at.heading)};
    if (!row.toDropoff.empty()) {
        Follow(row.toDropoff, at, layout.checkpoints);
        at.position += HeadingToDirection(at.heading) * kCheckpointSpacing;
        layout.dropoff = Pose{at.position, Normalised(at.heading)};
    }
    for (const CutScene& cut : kCutScenes) {
        if (cut.level != level) {
            continue;
        }
        const auto& points = layout.checkpoints;
        const auto i = static_cast<std::size_t>(cut.afterCheckpoint);
        if (i + 1 < points.size()) {
            layout.cutScene = cut;
            layout.cutScenePosition = (points[i] + points[i + 1]) * 0.5f;
        }
    }
    return layout;
}
}  // namespace

int LevelData::TrafficHome(int group) {
    // The three groups beyond the levels' own drive in the cities of the
    // levels that switch them on.
    switch (group) {
        case 50:
            return 46;
        case 51:
            return 47;
        case 52:
            return 49;
        default:
            return group;
    }
}

std::vector<Vector3> LevelData::TrafficLane(int group) {
    const Pose start = kRows.at(static_cast<std::size_t>(TrafficHome(group))).start;
    const Vector3 c = start.position;
    // The extra groups take a wider loop, so two groups never share a lane.
    const float half = group >= kLevelCount ? 40.0f : 26.0f;
    return {c + Vector3{-half, 0, -half}, c + Vector3{half, 0, -half}, c + Vector3{half, 0, half},
            c + Vector3{-half, 0, half}};
}

namespace {
using Street = LevelData::Street;
using Block = LevelData::Block;

// Adds the straight stretches of a path of points, one street a stretch; a
// street runs half a width past its ends so that corners are paved.
void AddStreets(const std::vector<Vector3>& path, std::vector<Street>& out) {
    std::size_t from = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        const Vector3 here = (path[i] - path[from]).Normalized();
        const bool bends =
            !last && Vector3::Distance((path[i + 1] - path[i]).Normalized(), here) > 1e-3f;
        if (bends || last) {
            const Vector3 pad = here * (LevelData::kStreetWidth * 0.5f);
            out.push_back({path[from] - pad, path[i] + pad});
            from = i;
        }
    }
}

std::vector<Street> MakeStreets() {
    std::vector<Street> streets;
    for (int L = 0; L < LevelData::kLevelCount; ++L) {
        const LevelData::Layout& layout = LevelData::LayoutOf(L);
        std::vector<Vector3> path{layout.start.position};
        const auto before = static_cast<std::size_t>(layout.checkpointsBeforePickup);
        path.insert(path.end(), layout.checkpoints.begin(),
                    layout.checkpoints.begin() + static_cast<long>(before));
        path.push_back(layout.pickup.position);
        if (layout.dropoff) {
            path.insert(path.end(), layout.checkpoints.begin() + static_cast<long>(before),
                        layout.checkpoints.end());
            path.push_back(layout.dropoff->position);
        }
        AddStreets(path, streets);
    }
    for (int g = 0; g < LevelData::kTrafficGroupCount; ++g) {
        std::vector<Vector3> loop = LevelData::TrafficLane(g);
        loop.push_back(loop.front());
        for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
            AddStreets({loop[i], loop[i + 1]}, streets);
        }
    }
    return streets;
}

// Distance on the ground from a point to a street's centre line.
float DistanceTo(const Street& street, const Vector3& p) {
    const Vector3 along = street.to - street.from;
    const float length2 = Vector3::Dot(along, along);
    const float t =
        length2 > 0 ? std::clamp(Vector3::Dot(p - street.from, along) / length2, 0.0f, 1.0f) : 0.0f;
    Vector3 d = p - (street.from + along * t);
    d.y = 0;
    return d.Magnitude();
}

std::vector<Block> MakeBlocks(const std::vector<Street>& streets) {
    constexpr float kCell = 19;
    constexpr float kBuilding = 15;
    // A building keeps this much pavement to the kerb, and stands no
    // farther than this from some street.
    constexpr float kKerb = 2;
    constexpr float kReach = 60;
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const Street& s : streets) {
        minX = std::min({minX, s.from.x, s.to.x});
        maxX = std::max({maxX, s.from.x, s.to.x});
        minZ = std::min({minZ, s.from.z, s.to.z});
        maxZ = std::max({maxZ, s.from.z, s.to.z});
    }
    // Streets run along the axes, so a building is clear of one when their
    // rectangles, the street's widened by the kerb, do not meet: across x
    // (the same for a whole column) and across z.
    const float half = kBuilding * 0.5f;
    auto meetsAcrossX = [&](float cx, const Street& s) {
        const float pave = s.width * 0.5f + kKerb;
        return cx + half > std::min(s.from.x, s.to.x) - pave &&
               cx - half < std::max(s.from.x, s.to.x) + pave;
    };
    auto clear = [&](const Vector3& c, const std::vector<Street>& acrossX) {
        for (const Street& s : acrossX) {
            const float pave = s.width * 0.5f + kKerb;
            if (c.z + half > std::min(s.from.z, s.to.z) - pave &&
                c.z - half < std::max(s.from.z, s.to.z) + pave) {
                return false;
            }
        }
        return true;
    };
    std::vector<Block> blocks;
    std::vector<Street> column;
    std::vector<Street> acrossX;
    for (float x = std::floor(minX / kCell) * kCell - kReach; x <= maxX + kReach; x += kCell) {
        // Only the streets across this column's reach can stand in a
        // building's way or be near it: the others are left out once a
        // column rather than tested for every cell (a metre to spare).
        const float cx = x + kCell * 0.5f;
        column.clear();
        acrossX.clear();
        for (const Street& s : streets) {
            if (cx > std::min(s.from.x, s.to.x) - kReach - 1 &&
                cx < std::max(s.from.x, s.to.x) + kReach + 1) {
                column.push_back(s);
            }
            if (meetsAcrossX(cx, s)) {
                acrossX.push_back(s);
            }
        }
        for (float z = std::floor(minZ / kCell) * kCell - kReach; z <= maxZ + kReach; z += kCell) {
            const Vector3 c{cx, 0, z + kCell * 0.5f};
            // Any street within reach will do; the nearest one is not needed.
            if (clear(c, acrossX) &&
                std::any_of(column.begin(), column.end(),
                            [&](const Street& s) { return DistanceTo(s, c) < kReach; })) {
                blocks.push_back({c, kBuilding, kBuilding});
            }
        }
    }
    return blocks;
}
}  // namespace

const std::vector<LevelData::Street>& LevelData::Streets() {
    static const std::vector<Street> streets = MakeStreets();
    return streets;
}

const std::vector<LevelData::Block>& LevelData::Blocks() {
    static const std::vector<Block> blocks = MakeBlocks(Streets());
    return blocks;
}

}  // namespace citydrive::scenes
