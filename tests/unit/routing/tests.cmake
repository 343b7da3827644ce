# Tests read the generated rule files in the build's data folder (data/assets/rules).
add_dependencies(test_support rule_assets)
# The rule-file tool is run by the asset tests on inputs of their own.
target_compile_definitions(tst_rule_data_assets PRIVATE QUORVI_GEODAT="$<TARGET_FILE:geodat>")
