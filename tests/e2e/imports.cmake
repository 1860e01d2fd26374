# The exe imports only Windows' known system DLLs.
add_test(NAME imports_only_system_dlls
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/imports_check.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:Pelnor>)

# The check itself must reject a foreign import: on a tiny program that
# imports comctl32 statically it has to fail, naming comctl32.
add_executable(imports_check_fixture WIN32 ${CMAKE_CURRENT_LIST_DIR}/imports_check_fixture.cpp)
target_link_libraries(imports_check_fixture PRIVATE comctl32)
add_test(NAME imports_check_rejects_comctl32
  COMMAND sh -c [=[
out=$(sh "$0" "$1" "$2" 2>&1) && { echo "$out"; echo "check passed a foreign import"; exit 1; }
echo "$out"
echo "$out" | grep -qx 'NOT ALLOWED: comctl32.dll'
]=] ${CMAKE_CURRENT_LIST_DIR}/imports_check.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:imports_check_fixture>)
