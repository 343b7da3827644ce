# The long Clash lists are read whole several times; under the sanitizers that takes minutes.
set_tests_properties(tst_clash_yaml PROPERTIES TIMEOUT 400)
