# Run by the test PrivateHomes before the script tests: makes each of their
# home folders anew, empty but for bin/xdg-open, the desktop launcher the
# test finds first on PATH, which opens nothing and answers that it did (as
# PrivateHome.cpp gives the test programs). HOMES is the folder that holds
# them, TESTS their names separated by "|".
file(REMOVE_RECURSE ${HOMES})
string(REPLACE "|" ";" _tests "${TESTS}")
foreach(_test IN LISTS _tests)
  file(MAKE_DIRECTORY ${HOMES}/${_test}/bin)
  file(WRITE ${HOMES}/${_test}/bin/xdg-open "#!/bin/sh\nexit 0\n")
  file(CHMOD ${HOMES}/${_test}/bin/xdg-open PERMISSIONS OWNER_READ OWNER_EXECUTE)
endforeach()
