// The solver settings of the calibration and the RMSE report.
#include "calibration/display_fit.h"

#include <ceres/problem.h>
#include <ceres/solver.h>

#include <cmath>
#include <cstdio>

namespace tessel {

bool RunSolver(ceres::Problem& problem, bool verbose, double& rmse, SolverOutcome* outcome) {
  rmse = 9999.0;
  if (outcome) *outcome = SolverOutcome{"NO RESIDUALS", 0, rmse};
  // An empty problem would "converge" without fitting anything.
  if (problem.NumResidualBlocks() == 0) {
    std::printf("ERROR:  No point pairs to fit: the calibration solve needs at least one identified dot.\n");
    return false;
  }

  ceres::Solver::Options options;
  options.linear_solver_type = ceres::ITERATIVE_SCHUR;
  options.max_num_iterations = 200;
  options.num_threads = 1;
  options.minimizer_progress_to_stdout = verbose;

  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  const std::string report = summary.BriefReport();
  if (outcome) {
    outcome->termination = ceres::TerminationTypeToString(summary.termination_type);
    outcome->iterations = int32_t(summary.iterations.size());
  }
  if (summary.termination_type != ceres::CONVERGENCE) {
    std::printf("%s\n", report.c_str());
    std::printf("ERROR:  Calibration solve did not converge.\n");
    return false;
  }

  ceres::Problem::EvaluateOptions evaluate;
  evaluate.apply_loss_function = false;
  evaluate.num_threads = 1;
  double cost = 0.0;
  problem.Evaluate(evaluate, &cost, nullptr, nullptr, nullptr);
  rmse = std::sqrt(2.0 * cost / problem.NumResiduals());
  if (outcome) outcome->rmse = rmse;
  std::printf("solved, final cost (RMSE)=%.6f\n", rmse);
  if (verbose) std::printf("%s\n", report.c_str());
  return true;
}

}  // namespace tessel
