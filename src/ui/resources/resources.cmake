# The program file's resources: icon, cursor, globe, manifest and version
# block, for the target being made (`target`).
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Pelnor.rc)
# The resource compiler's dependency scan does not see the files the .rc pulls in.
set(pelnor_resource_files ResourceIds.h Pelnor.manifest HandPointer.cur Globe.ico
  AppIcon-32x32-24.dib AppIcon-16x16-24.dib AppIcon-32x32-32.dib AppIcon-16x16-32.dib)
list(TRANSFORM pelnor_resource_files PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Pelnor.rc PROPERTIES OBJECT_DEPENDS "${pelnor_resource_files}")
