// The pictures a hand-off gives a download manager, each with the folder and file name a
// download would give it.
#pragma once
#include <string>
#include <vector>

#include "download/download_engine.h"

namespace moque {

// One picture to hand off; texts GBK as the picture list holds them.
struct FarmPicture {
  int row = 0;
  std::string album;
  std::string title;
  std::string address;
  std::string referer;  // "" = the picture's own address
  std::string folder;   // the folder aria2 saves into ("" = its own)
  std::string name = {};     // the file's name ("" = from the title and the address's extension)
  std::string cookies = {};  // the Cookie header value that goes with it (UTF-8); "" = none
  std::string handed = {};   // the address aria2 is given, where it differs (after its redirects)
};

// The jobs as a download with these options and name parts (GBK) would save them: each in its
// album folder under the name the download would claim first. Archived jobs (a new-only run's
// pictures the download archive holds) are left out.
std::vector<FarmPicture> HandOffPictures(const std::vector<download::PictureJob>& jobs,
                                         const download::RunOptions& options, const std::string& prefix,
                                         const std::string& suffix);

// Gives each picture the cookies a request for it carries, for the host that answers it:
// aria2 sends the header it is given to wherever an address redirects, so a picture whose
// address has cookies is asked where its redirects lead first, and goes to aria2 as the
// address that answers, with that address's cookies only. One that answers nothing usable
// goes without cookies.
void AttachCookies(std::vector<FarmPicture>& pictures);

}  // namespace moque
