# The gallery renders every kit component to PNG files under build/gallery for people to look at.
if(TARGET tst_kit_gallery)
  add_dependencies(tst_kit_gallery artwork_assets)
  target_compile_definitions(tst_kit_gallery PRIVATE QUORVI_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
endif()
if(TARGET tst_kit_gallery_more)
  add_dependencies(tst_kit_gallery_more artwork_assets)
  target_compile_definitions(tst_kit_gallery_more PRIVATE QUORVI_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery-pieces")
endif()
