// Writing and reading speed of the record JSON core.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/json/record.hpp"
#include "core/json/test_records.hpp"

namespace quillet::json {
namespace {

using namespace testing;

// Times serialising 1000 records into one reused string; filling the records stays outside the
// timed loop.
void WriteThousandRecords(benchmark::State& state) {
    std::vector<Listing> listings(1000);
    for (std::size_t i = 0; i < listings.size(); ++i) {
        listings[i].id = static_cast<std::int64_t>(i);
        listings[i].album = "Album " + std::to_string(i);
        listings[i].artists = {{1, "Some Artist"}};
        listings[i].genres = {"Jazz"};
        listings[i].gain = -6.5;
        listings[i].peak = 0.988;
    }
    std::string out;
    for (auto _ : state) {
        // Clearing in practice keeps the string's capacity, so passes after the first measure
        // writing rather than growing the buffer.
        out.clear();
        append_json(out, listings);
        benchmark::DoNotOptimize(out.data());
    }
    // Each pass writes the same records, so the last pass's size stands for all of them.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(WriteThousandRecords);

// Times a body dominated by one string value of 20971520 characters, where the cost per byte
// outweighs that of handling the fields.
void ReadTwentyMegabyteString(benchmark::State& state) {
    const std::string body =
        R"({"trackIds":[1],"edit":{},"coverBase64":")" + std::string(20 << 20, 'A') + "\"}";
    for (auto _ : state) {
        auto request = read<EditRequest>(body);
        benchmark::DoNotOptimize(request);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(ReadTwentyMegabyteString)->Unit(benchmark::kMillisecond);

// The opposite case: many short bodies, where the fixed cost of each read dominates. They are
// built beforehand so that string building isn't timed.
void ReadTenThousandSmallBodies(benchmark::State& state) {
    std::vector<std::string> bodies;
    for (int i = 0; i < 10000; ++i) {
        bodies.push_back(R"({"name":"Playlist )" + std::to_string(i) + R"(","trackIds":[1,2,3,)" +
                         std::to_string(i) + "]}");
    }
    for (auto _ : state) {
        for (const std::string& body : bodies) {
            auto created = read<NewList>(body);
            benchmark::DoNotOptimize(created);
        }
    }
    // One iteration reads all the bodies, so this factor must match the count in the loop that
    // builds them.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(ReadTenThousandSmallBodies)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet::json
