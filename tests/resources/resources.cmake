# Checks the resources of the built Pelnor.exe with wrestool (icoutils).
add_test(NAME resources COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_resources.sh $<TARGET_FILE:Pelnor>)
