#include "export/handoff_pictures.h"

#include "download/planned_names.h"
#include "http/cookie_store.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {

std::vector<FarmPicture> HandOffPictures(const std::vector<download::PictureJob>& jobs,
                                         const download::RunOptions& options, const std::string& prefix,
                                         const std::string& suffix) {
  const std::vector<download::PlannedName> names = download::PlannedNames(jobs, options, prefix, suffix);
  std::vector<FarmPicture> pictures;
  pictures.reserve(jobs.size());
  for (size_t k = 0; k < jobs.size(); ++k) {
    const download::PictureJob& job = jobs[k];
    if (job.archived) continue;
    std::string folder = names[k].directory;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A name without its own part (no naming mode chosen) would hide the file: the download
    // manager names it from the title then, as when no folder was asked for.
    std::string name = names[k].fileName;
    if (!name.empty() && name[0] == '.') name.clear();
    pictures.push_back({job.row, job.album, job.title, job.address, job.referer, folder, name});
  }
  return pictures;
}

void AttachCookies(std::vector<FarmPicture>& pictures) {
  for (FarmPicture& picture : pictures) {
    picture.cookies.clear();
    picture.handed.clear();
    const std::string address = GbkToUtf8(picture.address);
    if (CookieHeaderFor(address).empty()) continue;
    const std::string answering = AddressAfterRedirects(address, GbkToUtf8(picture.referer));
    if (answering.empty()) continue;
    picture.cookies = CookieHeaderFor(answering);
    if (answering != address) picture.handed = Utf8ToGbk(answering);
  }
}

}  // namespace moque
