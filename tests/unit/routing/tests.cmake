# Tests read the generated rule files in the build's data folder (data/assets/rules).
add_dependencies(test_support rule_assets)
# The rule-file tool is run by the asset tests on inputs of their own.
target_compile_definitions(tst_rule_data_assets PRIVATE QUORVI_GEODAT="$<TARGET_FILE:geodat>")
# The core check of the compiled sections writes rule files with a category left out, using the
# same tool that writes the shipped ones.
target_compile_definitions(tst_rule_compiler_core PRIVATE
  GEODAT_TOOL="$<TARGET_FILE:geodat>"
  GEODAT_CATEGORIES="${CMAKE_SOURCE_DIR}/tools/geodat/categories.txt")
add_dependencies(tst_rule_compiler_core geodat)
