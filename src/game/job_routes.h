// Road lengths between the career's mission points, by their names, in
// metres; 0 when no route is known. The job manager asks for every pair of
// every offer it tries, so the game asks a cache in front of the map.
#pragma once

#include <string>
#include <unordered_map>

namespace zarel {

class core_ctrl_u;

class job_routes_t {
public:
    virtual ~job_routes_t() = default;
    virtual float route_length(const char* start, const char* end) = 0;
};

// The map's lengths: each mission point's item is found through its link
// "kdop_link." + name, its node's nearest road node within 250 m, and the
// shortest road route between the two. 0 without a link or a route.
class map_job_routes_t : public job_routes_t {
public:
    static constexpr float road_node_radius = 250.0f;

    explicit map_job_routes_t(core_ctrl_u& map) : map_(map) {}
    float route_length(const char* start, const char* end) override;

private:
    core_ctrl_u& map_;
};

// Each pair asked of the source once, until forgotten (a new map).
class cached_job_routes_t : public job_routes_t {
public:
    explicit cached_job_routes_t(job_routes_t& source) : source_(source) {}
    float route_length(const char* start, const char* end) override;
    void forget() { lengths_.clear(); }
    size_t pair_count() const { return lengths_.size(); }

private:
    job_routes_t& source_;
    std::unordered_map<std::string, float> lengths_;
};

}  // namespace zarel
