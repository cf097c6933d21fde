# Read by CTest as a run starts, once the tests are found: the run's own temporary folder, named anew
# for each run, in the system's temporary folder (a short path, for the sockets the tests make in it),
# becomes CTest's TMPDIR and so every test's. tests/support/run_temp.sh makes it and checks it.
string(RANDOM LENGTH 8 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 lyrwell_run)
set(lyrwell_temp "$ENV{TMPDIR}")
string(REGEX REPLACE "(.)/+$" "\\1" lyrwell_temp "${lyrwell_temp}")
if(NOT lyrwell_temp MATCHES "^/")
  set(lyrwell_temp /tmp)
endif()
set(ENV{LYRWELL_RUN_TEMP} "${lyrwell_temp}/lyrwell-tests.${lyrwell_run}")
set(ENV{TMPDIR} "$ENV{LYRWELL_RUN_TEMP}")
