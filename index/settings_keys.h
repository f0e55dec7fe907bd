// The keys of the index's settings table SCB, one name each for every writer and reader
// (index/FORMAT.md says who writes and reads which). Their texts are part of the file
// format: other programs read them.
#pragma once

namespace vexa {

inline constexpr char kCodePageKey[] = "Code_page";
inline constexpr char kIndexingStartedKey[] = "Indexing_started";
inline constexpr char kIndexingFinishedKey[] = "Indexing_finished";
inline constexpr char kIndexBrokenKey[] = "Index_broken";
inline constexpr char kFlagsKey[] = "Flags";
inline constexpr char kAddedFilesKey[] = "Added_files";
inline constexpr char kDeletedFilesKey[] = "Deleted_files";
inline constexpr char kPrepareSortKey[] = "Prepare_sort";
inline constexpr char kPrepareClrwKey[] = "Prepare_clrw";
// The maintenance steps: "*" while the step runs, then its duration.
inline constexpr char kCreateIndexesDocsKey[] = "Create Indexes Docs";
inline constexpr char kMakeDocsNnKey[] = "Make_docs_NN";
inline constexpr char kMakeSynKey[] = "Make_syn";
inline constexpr char kDocsRebuildingKey[] = "Docs_rebuilding";
inline constexpr char kVacuumKey[] = "Vacuum";
// When the last whole maintenance ended, in the stored date-time form: maintenance of
// the changed words alone gives way to a whole one once a day.
inline constexpr char kFullMaintenanceKey[] = "Full_maintenance";

}  // namespace vexa
