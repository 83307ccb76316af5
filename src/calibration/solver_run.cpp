// The solver settings of the calibration and the RMSE report.
#include "calibration/display_fit.h"

#include "support/console.h"

#include <ceres/iteration_callback.h>
#include <ceres/problem.h>
#include <ceres/solver.h>

#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

// The solver's progress, a line per iteration under a heading, as the
// solver itself prints it to standard output, but through consolePrintf so
// that a solve run ahead of its turn can hold its lines back.
class ProgressLines : public ceres::IterationCallback {
 public:
  ceres::CallbackReturnType operator()(const ceres::IterationSummary& s) override {
    if (s.iteration == 0) {
      consolePrintf("iter      cost      cost_change  |gradient|   |step|    tr_ratio  tr_radius  ls_iter  iter_time  "
                    "total_time\n");
    }
    consolePrintf("% 4d % 8e   % 3.2e   % 3.2e  % 3.2e  % 3.2e % 3.2e     % 4d   % 3.2e   % 3.2e\n", s.iteration, s.cost,
                  s.cost_change, s.gradient_max_norm, s.step_norm, s.relative_decrease, s.trust_region_radius,
                  s.linear_solver_iterations, s.iteration_time_in_seconds, s.cumulative_time_in_seconds);
    return ceres::SOLVER_CONTINUE;
  }
};

}  // namespace

bool RunSolver(ceres::Problem& problem, bool verbose, double& rmse, SolverOutcome* outcome) {
  rmse = 9999.0;
  if (outcome) *outcome = SolverOutcome{"NO RESIDUALS", 0, rmse};
  // An empty problem would "converge" without fitting anything.
  if (problem.NumResidualBlocks() == 0) {
    consolePrintf("ERROR:  No point pairs to fit: the calibration solve needs at least one identified dot.\n");
    return false;
  }

  ceres::Solver::Options options;
  options.linear_solver_type = ceres::ITERATIVE_SCHUR;
  options.max_num_iterations = 200;
  options.num_threads = 1;
  ProgressLines progress;
  if (verbose) options.callbacks.push_back(&progress);

  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  const std::string report = summary.BriefReport();
  if (outcome) {
    outcome->termination = ceres::TerminationTypeToString(summary.termination_type);
    outcome->iterations = int32_t(summary.iterations.size());
  }
  if (summary.termination_type != ceres::CONVERGENCE) {
    consolePrintf("%s\n", report.c_str());
    consolePrintf("ERROR:  Calibration solve did not converge.\n");
    return false;
  }

  ceres::Problem::EvaluateOptions evaluate;
  evaluate.apply_loss_function = false;
  evaluate.num_threads = 1;
  double cost = 0.0;
  problem.Evaluate(evaluate, &cost, nullptr, nullptr, nullptr);
  rmse = std::sqrt(2.0 * cost / problem.NumResiduals());
  if (outcome) outcome->rmse = rmse;
  consolePrintf("solved, final cost (RMSE)=%.6f\n", rmse);
  if (verbose) consolePrintf("%s\n", report.c_str());
  return true;
}

}  // namespace tessel
