/*
 * Works out where each picture would be saved, from the jobs, the options and what the album
 * folders already hold. NumberJobs gives out continued sequence numbers, NumberedJobs does so on a
 * copy, and PlannedNames builds directories and names from that copy. Numbering comes first
 * because a job's number, once above 0, replaces its row in a sequence name.
 */
#include "download/planned_names.h"

#include <map>

#include "download/internal/picture_names.h"
#include "text/text_ops.h"

namespace moque::download {

void NumberJobs(std::vector<PictureJob>& jobs, const RunOptions& options, const std::string& prefix,
                const std::string& suffix) {
  if (!options.continueNumbers || options.nameMode != NameMode::Sequence) return;
  const std::string head = NamePart(prefix), tail = NamePart(suffix);
  std::map<std::string, int> last;  // album folder (GBK) -> the last number given
  for (PictureJob& job : jobs) {
    if (job.archived || job.number > 0) continue;
    const std::string folder = PictureDirectory(options.saveFolder, options.userFolder, job.album);
    // A folder is read only for its first job to be numbered; with 41 the highest there, that job
    // gets 42 and the next 43. With no matching name the count starts at 1.
    auto [it, added] = last.try_emplace(folder, 0);
    if (added) it->second = HighestSequenceNumber(GbkToUtf8(folder), head, tail);
    job.number = ++it->second;
  }
}

std::vector<PictureJob> NumberedJobs(const std::vector<PictureJob>& jobs, const RunOptions& options,
                                     const std::string& prefix, const std::string& suffix) {
  std::vector<PictureJob> numbered = jobs;
  NumberJobs(numbered, options, prefix, suffix);
  return numbered;
}

std::vector<PlannedName> PlannedNames(const std::vector<PictureJob>& jobs, const RunOptions& options,
                                      const std::string& prefix, const std::string& suffix) {
  const std::string head = NamePart(prefix), tail = NamePart(suffix);
  const bool fromPath = options.namesFromPath;
  std::vector<PlannedName> names;
  names.reserve(jobs.size());
  for (const PictureJob& job : NumberedJobs(jobs, options, prefix, suffix)) {
    // As the engine's Save names a picture.
    const int sequenceRow = job.number > 0 ? job.number - 1 : job.row;
    // PictureBaseName adds 1 to the row it gets, so number 42 goes in as 41 and gives "00042".
    const std::string base = PictureBaseName(options.nameMode, sequenceRow, job.address, job.title, fromPath);
    const std::string extension = fromPath ? PathExtension(job.address) : PictureExtension(job.address);
    names.push_back({PictureDirectory(options.saveFolder, options.userFolder, job.album),
                     PictureFileName(head, base, "", tail, extension)});
  }
  return names;
}

}  // namespace moque::download
