# Tests read the generated rule files in the build's data folder (data/assets/rules).
add_dependencies(test_support rule_assets)
