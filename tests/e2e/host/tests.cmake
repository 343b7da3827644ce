# The real host executable, copied with a stand-in app library (built by tests/unit/host) into
# temporary program folders.
target_compile_definitions(tst_host_process PRIVATE
  QUORVI_HOST_EXECUTABLE="$<TARGET_FILE:QuorviCloud>"
  QUORVI_HOST_STUBS_DIR="${CMAKE_BINARY_DIR}/tests/host-stubs")
add_dependencies(tst_host_process QuorviCloud tst_stub_app tst_stub_no_entry)
