# The tests that take longest, with their rough share of time under the
# sanitizers (seconds on one processor): ctest starts them first, so that the
# processors stay busy to the end of a parallel run. Read by ctest after the
# discovered tests; a name that no longer exists is ignored.
set(tessel_long_tests
  RigUncertaintyCheck.PredictedErrorMatchesTheSpreadAboutTheTruth 100
  CalibrationRunRig.FivePercentDisplacedDotsAreDropped 36
  CalibrationRunRig.DefaultSceneWithRealisticNoise 36
  HardScenesRig.EndTrueOrFailInOrder 30
  CalibrationRunRig.SameOutputOnOneThreadAndOnMany 14
  RenderedBoardCalibration.StandardDeviationsAreHonest 45
  Table/BadInputs.EveryRowOfTheDocumentedTable/Calibratingthecapturecameratesselcamera 12
  CheckerboardCalibration.FindsTheCameraAndKeepsK3OnlyWhereTheLensHasOne 12
  Table/BadInputs.EveryRowOfTheDocumentedTable/Cameracalibrationfilesandcameraimages 11
  Table/BadInputs.EveryRowOfTheDocumentedTable/Filesthatcannotbewritten 8
  Table/BadInputs.EveryRowOfTheDocumentedTable/Headsetconfiguration 8
  Table/BadInputs.EveryRowOfTheDocumentedTable/Fontsandpictures 8
  Table/BadInputs.EveryRowOfTheDocumentedTable/Dotpatternfiles 7
  Table/BadInputs.EveryRowOfTheDocumentedTable/Calibrationparameters 7
  RigRender.NoiseFreeCentroidsMatchTheChain 10
  CalibrationCompare.CalibrationsOfAShiftedTruth 9
  CalibrationReport.PlotsAreWrittenAndShowSomething 7
  CalibrationReport.ResidualFiguresMatchThePointListings 7
  CalibrationReport.SummaryPrecedesTheFinalLine 6
  ProjectionUncertainty.DotSizeOffsetGrowsWithTheSquareOfTheDiameter 5
  RenderedBoardCalibration.RecoversTheTrueCamera 17
)
while(tessel_long_tests)
  list(POP_FRONT tessel_long_tests name cost)
  set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
