# The test suites that take longest, with their rough share of time under the
# sanitizers (seconds on one processor): ctest starts them first, so that the
# processors stay busy to the end of a parallel run. Read by ctest after the
# suites are registered; a name that no longer exists is ignored.
set(tessel_long_tests
  RigUncertaintyCheck 110
  CalibrationRunRig 90
  RenderedBoardCalibration 70
  Table/BadInputs 68
  HardScenesRig 39
  RigRender 27
  CheckerboardCalibration 21
  CalibrationReport 14
  BoardCorners 14
  CameraTool 13
  ProjectionUncertainty 9
  CalibrationCompare 8
)
while(tessel_long_tests)
  list(POP_FRONT tessel_long_tests name cost)
  set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
