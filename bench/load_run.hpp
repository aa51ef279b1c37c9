#pragma once
// The load run of the benchmark program (quillo_bench --load [seconds]).

namespace quillo::bench {

// Eight writers and four readers through the dispatcher for `seconds`; prints per command p50,
// p99 and worst time, the longest time no call was answered and the write log's largest size.
int run_load(double seconds);

}  // namespace quillo::bench
