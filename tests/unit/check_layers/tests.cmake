# The layer check over small trees of its own: the rules it keeps refuse what they should.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME check_layers
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_layers_test.py
          ${CMAKE_SOURCE_DIR}/tools/check_layers/check_layers.py)
set_tests_properties(check_layers PROPERTIES LABELS unit TIMEOUT 60)
