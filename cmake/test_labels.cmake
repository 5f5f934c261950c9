# The CTest labels of the tests, all in this one file: a test gets a label by having its name on
# the label's list below. Names are CTest's: Suite.Test (Prefix/Suite.Test/param for parameterized
# ones) for the GoogleTest tests, the add_test name for the others. Included once every test is
# defined.

# slow: takes more than about ten seconds on its own. `ctest -LE slow` is the quick suite.
set(QF_SLOW_TESTS
  KillRuns.EveryMessageOnceAfterAKilledRun
  KillRuns.ArcBagsEveryMessageOnceAfterAKilledRun
  StopRuns.EveryMessageOnceAfterAStoppedRun
  StopRuns.ArcBagsEveryMessageOnceAfterAStoppedRun
  TrapKills.EveryTrappedBagReportedOnceAfterAKilledTrap
  Soak.EveryMessageOnceWhileAMailerWritesBesideKilledRuns
  RewriteKills.EveryMessageOnceAfterAKilledRewrite
  RewriteKills.ArcBagsEveryMessageOnceAfterAKilledRewrite
  BothWriters/Rewrites.KilledDuringARewriteOfALargeArchiveLeavesTheOldOneWhole/pkzip
  BothWriters/Rewrites.KilledDuringARewriteOfALargeArchiveLeavesTheOldOneWhole/pkarc
  BothWriters/Rewrites.TermOrInterruptRemovesTheTemporary/pkarc
  InstallEndToEnd.DebianPackageIsLintianClean
  RunLockEndToEnd.AnArchiverOfAKilledRunHoldsTheLockOnlyUntilItEnds
  FatDriveEndToEnd.RunsKilledOnAFuseFat16DriveLoseNothing
  SysopMistakesEndToEnd.AHubsRunShowsItsRealCountsAndEveryLine
)

# unsanitized: runs on the Release build only, because what it checks is not there under the
# sanitizers. The sanitizer build disables these tests (CTest shows them "Disabled"); every other
# test runs in both builds.
set(QF_UNSANITIZED_TESTS
  # AddressSanitizer's allocator reports a failed allocation itself, where these check what the
  # program does then.
  RunDriverEndToEnd.ExhaustedMemoryShowsTheMemoryScreenAndEndsWithCode6
  Guards.FailedContainerAllocationShowsItsSize
  TextWindowMemory.CreationAnswersOneWhenTheBuffersCannotBeHad
  # AddressSanitizer keeps freed memory in quarantine, where this checks that it is used again.
  ZipDeflate.ManyLargeMembersTakeTheMemoryOfOne
  # The package checked is the one that ships: lintian looks for the hardening of the Release
  # build, whose checked C library functions the sanitizer build leaves out.
  InstallEndToEnd.DebianPackageIsLintianClean
  # The sanitizer build's archivers load the sanitizers' runtimes as well.
  ArchiverStart.EachLoadsTheCLibraryAndTheZipPairZlibAndNothingElse
)

# Every program's discovered tests are in a variable named <program>_TESTS; a parameterized test
# is listed there with "  # GetParam() = ..." after its name.
set(qf_script "")
string(APPEND qf_script
  "# Made by cmake/test_labels.cmake: the labels of the discovered GoogleTest tests.\n"
  "set(qf_slow [=[${QF_SLOW_TESTS}]=])\n"
  "set(qf_unsanitized [=[${QF_UNSANITIZED_TESTS}]=])\n"
  "set(qf_sanitized ${QF_SANITIZE})\n"
  "get_cmake_property(qf_variables VARIABLES)\n"
  "foreach(qf_variable IN LISTS qf_variables)\n"
  "  if(NOT qf_variable MATCHES \"_TESTS$\")\n"
  "    continue()\n"
  "  endif()\n"
  "  foreach(qf_test IN LISTS \${qf_variable})\n"
  "    string(REGEX REPLACE \"  # GetParam\\\\(\\\\) = .*$\" \"\" qf_name \"\${qf_test}\")\n"
  "    set(qf_labels)\n"
  "    foreach(qf_label slow unsanitized)\n"
  "      list(FIND qf_\${qf_label} \"\${qf_name}\" qf_at)\n"
  "      if(NOT qf_at EQUAL -1)\n"
  "        list(APPEND qf_labels \${qf_label})\n"
  "      endif()\n"
  "    endforeach()\n"
  "    if(qf_labels)\n"
  "      set_tests_properties(\"\${qf_test}\" PROPERTIES LABELS \"\${qf_labels}\")\n"
  "    endif()\n"
  "    list(FIND qf_unsanitized \"\${qf_name}\" qf_at)\n"
  "    if(qf_sanitized AND NOT qf_at EQUAL -1)\n"
  "      set_tests_properties(\"\${qf_test}\" PROPERTIES DISABLED TRUE)\n"
  "    endif()\n"
  "  endforeach()\n"
  "endforeach()\n")
foreach(name IN LISTS QF_SLOW_TESTS QF_UNSANITIZED_TESTS)
  if(TEST "${name}")
    set(labels "")
    if(name IN_LIST QF_SLOW_TESTS)
      list(APPEND labels slow)
    endif()
    if(name IN_LIST QF_UNSANITIZED_TESTS)
      list(APPEND labels unsanitized)
    endif()
    set_property(TEST "${name}" PROPERTY LABELS ${labels})
    if(QF_SANITIZE AND name IN_LIST QF_UNSANITIZED_TESTS)
      set_property(TEST "${name}" PROPERTY DISABLED TRUE)
    endif()
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/test_labels.cmake "${qf_script}")
# CTest reads it in every folder that has tests, after that folder's discovered tests.
function(qf_read_test_labels_in dir)
  set_property(DIRECTORY ${dir} APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/test_labels.cmake)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qf_read_test_labels_in(${subdir})
  endforeach()
endfunction()
qf_read_test_labels_in(${CMAKE_SOURCE_DIR})
