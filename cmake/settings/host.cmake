quorvi_setting(HOST_FILE_VERSION STRING "1.0.1+2010" "FileVersion and ProductVersion of the host's version resource")
