# The end-to-end runs read the generated rule files in the build's data folder.
add_dependencies(tst_connection_e2e rule_assets)
add_dependencies(tst_tun_standin rule_assets)
