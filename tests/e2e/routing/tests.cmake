# The end-to-end runs read the generated rule files in the build's data folder.
add_dependencies(tst_routing_screens_e2e rule_assets)
