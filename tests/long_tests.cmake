# The test suites that take longest, with their rough share of time under the
# sanitizers (seconds on one processor). Each runs in a process of its own,
# and ctest starts them first, so that the processors stay busy to the end of
# a parallel run; the other suites run in batches (suite_tests.cmake). A name
# that no longer exists is ignored.
set(tessel_long_tests
  CalibrationRunRig 130
  RigUncertaintyCheck 115
  Table/BadInputs 50
  RenderedBoardCalibration 30
  HardScenesRig 25
  BoardCorners 18
  RigRender 16
  ProjectionUncertainty 14
  CameraTool 14
  CalibrationCompare 7
  CaptureLoading 6
  CheckerboardCalibration 5
  CalibrationReport 5
)
