# The shell's end-to-end runs start Debian's v2ray as node and client core over the built rule files.
add_dependencies(tst_shell_e2e rule_assets)
