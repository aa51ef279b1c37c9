# The benchmark program: hot commands through the dispatcher beside the bare SQL they run.
find_package(benchmark REQUIRED)
file(GLOB QUILLO_BENCH_SOURCES CONFIGURE_DEPENDS bench/*.cpp)
add_executable(quillo_bench ${QUILLO_BENCH_SOURCES})
target_link_libraries(quillo_bench PRIVATE quillo_core benchmark::benchmark)
