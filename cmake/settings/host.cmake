quorvi_setting(HOST_FILE_VERSION STRING "${PROJECT_VERSION}+2010" "FileVersion and ProductVersion of the host's version resource")
