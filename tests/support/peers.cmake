# The local peers (fake panel with its routes, rule-data mirror, routing lists, loopback ports) as a
# library without QtTest, so that the demo panel is built from the same routes as the tests.
find_package(Qt6 REQUIRED COMPONENTS HttpServer)
set(_quorvi_support ${CMAKE_CURRENT_LIST_DIR})
file(GLOB fake_peer_sources CONFIGURE_DEPENDS
  ${_quorvi_support}/fake_panel.h ${_quorvi_support}/fake_panel*.cpp
  ${_quorvi_support}/fake_mirror.h ${_quorvi_support}/fake_mirror.cpp
  ${_quorvi_support}/fake_routing_lists.h ${_quorvi_support}/fake_routing_lists.cpp
  ${_quorvi_support}/local_ports.h ${_quorvi_support}/local_ports.cpp)
add_library(fake_peers STATIC ${fake_peer_sources})
quorvi_warnings(fake_peers)
quorvi_autogen_follows_sources(fake_peers)
target_include_directories(fake_peers PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(fake_peers PUBLIC appbase Qt6::HttpServer)
target_compile_definitions(fake_peers PUBLIC QUORVI_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
