// Where a download would save the pictures of a list, for whoever saves them in the engine's
// stead (a download manager handed the list): the same album folders and the same names.
#pragma once
#include <string>
#include <vector>

#include "download/download_engine.h"

namespace moque::download {

struct PlannedName {
  std::string directory;  // the album folder, GBK, ending in "/"
  std::string fileName;   // GBK: prefix + base + suffix + extension, before any rename tail
};

// The jobs as a queue run numbers them: with options.continueNumbers and sequence names,
// each album folder's pictures take the numbers after the highest one already there (with
// these name parts, GBK); archived jobs and jobs given a number are left as they are.
std::vector<PictureJob> NumberedJobs(const std::vector<PictureJob>& jobs, const RunOptions& options,
                                     const std::string& prefix, const std::string& suffix);
// The same, on the jobs themselves.
void NumberJobs(std::vector<PictureJob>& jobs, const RunOptions& options, const std::string& prefix,
                const std::string& suffix);

// For each job, in order: the folder and name a queue run with these options and name parts
// would claim for it first.
std::vector<PlannedName> PlannedNames(const std::vector<PictureJob>& jobs, const RunOptions& options,
                                      const std::string& prefix, const std::string& suffix);

}  // namespace moque::download
