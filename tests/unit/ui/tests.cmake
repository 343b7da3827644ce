# The kit's tests read the drawn artwork and the fonts from the build's data folder.
foreach(t tst_widgets tst_kit_controls)
  if(TARGET ${t})
    add_dependencies(${t} artwork_assets)
  endif()
endforeach()
