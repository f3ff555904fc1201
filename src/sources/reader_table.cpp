// The one table of readers: one entry per source kind, in the order of the kind box.
#include "sources/source_163.h"
#include "sources/source_51.h"
#include "sources/source_baidu.h"
#include "sources/source_kinds.h"
#include "sources/source_google.h"
#include "sources/source_sohu.h"
#include "sources/source_vip.h"
#include "sources/source_yupoo.h"

namespace moque {

void RegisterBuiltInReaders() {
  RegisterReaders(0, {ReadAlbumList51, ReadPhotoList51});
  RegisterReaders(1, {ReadAlbumList163, ReadPhotoList163});
  RegisterReaders(2, {ReadAlbumListYupoo, ReadPhotoListYupoo});
  RegisterReaders(3, {ReadAlbumListVip, ReadPhotoListVip});
  RegisterReaders(4, {ReadAlbumListGoogle, ReadPhotoListGoogle});
  RegisterReaders(5, {ReadAlbumListBaidu, ReadPhotoListBaidu});
  RegisterReaders(6, {ReadAlbumListSohu, ReadPhotoListSohu});
}

}  // namespace moque
