/* The C API compiled as C: its conventions for objects, out values and errors, on an
 * index the library creates empty. Prints the failed checks; exits 1 when any failed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "vexasrv.h"

/* Counts the CHECKs that failed; the exit status at the end of main depends only on whether it is
   still zero. */
static int failures = 0;

/* Reports file, line and the condition's own text on standard error, then carries on, so one run
   lists every failed check. The do/while(0) lets the macro stand as a single statement after an
   if. */
#define CHECK(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

/* Returns false for NULL text, so it can test a result the library may have left NULL. It compares
   only the first strlen(prefix) bytes. */
static int StartsWith(const char* text, const char* prefix) {
  return text != NULL && strncmp(text, prefix, strlen(prefix)) == 0;
}

int main(void) {
  /* mkdtemp rewrites the trailing XXXXXX in place, so this must be a writable array, not a pointer
     to a literal. */
  char home[] = "/tmp/vexasrv-c-test-XXXXXX";
  char index[256];
  /* Starts non-NULL so the first failing call can be seen to clear it to NULL. */
  char* res = (char*)"untouched";
  vexasrv_srx_t* srx;
  vexasrv_index_row_t* rows = NULL;
  /* Starts non-zero so the zero expected after vexasrv_srx_indexes shows the library wrote it. */
  size_t count = 7;
  FILE* catalogue;

  /* Our own home and current folder, holding the catalogue the library finds first. */
  if (mkdtemp(home) == NULL || chdir(home) != 0) return 1;
  /* Both variables are set before the first library call. */
  setenv("HOME", home, 1);
  setenv("XDG_DATA_HOME", home, 1);
  catalogue = fopen("messages.xml", "w");
  if (catalogue == NULL) return 1;
  /* The empty-index answer is built from not_found and because_index_empty: "Nothing found" and
     "(empty index)" give "<b>Nothing found (empty index)</b>". */
  fputs(
      "<?xml version=\"1.0\"?><m><default_Language>en</default_Language><common>"
      "<not_found><en>Nothing found</en></not_found>"
      "<because_index_empty><en>(empty index)</en></because_index_empty>"
      "</common></m>",
      catalogue);
  fclose(catalogue);

  /* Errors without an object: E_UNEXPECTED, out value cleared, message and source. */
  CHECK(vexasrv_srx_search(NULL, "a", 1, 0, "", &res) == VEXASRV_E_UNEXPECTED);
  CHECK(res == NULL);
  CHECK(strlen(vexasrv_last_error()) > 0);
  CHECK(strcmp(vexasrv_last_error_source(), "vexasrv.srx") == 0);

  srx = vexasrv_srx_create();
  CHECK(srx != NULL);
  /* A successful call resets both the message and the source to empty strings. */
  CHECK(strcmp(vexasrv_last_error(), "") == 0);
  CHECK(strcmp(vexasrv_last_error_source(), "") == 0);

  /* new.db does not exist yet; searching it still returns OK with the empty-index fragment. */
  snprintf(index, sizeof index, "%s/new.db", home);
  CHECK(vexasrv_srx_set_index_file(srx, index) == VEXASRV_OK);
  CHECK(vexasrv_srx_search(srx, "anything", 1, 0, NULL, &res) == VEXASRV_OK);
  CHECK(res != NULL && strcmp(res, "<b>Nothing found (empty index)</b>") == 0);
  vexasrv_free(res);
  /* A NULL query is accepted; the document starts with a UTF-8 byte order mark and a declaration
     ended by CRLF. */
  CHECK(vexasrv_srx_search_x(srx, NULL, 1, &res) == VEXASRV_OK);
  CHECK(StartsWith(res, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  CHECK(res != NULL && strstr(res, "<Count>0</Count>") != NULL);
  vexasrv_free(res);
  /* A NULL out pointer is rejected rather than written through. */
  CHECK(vexasrv_srx_search(srx, "a", 1, 0, "", NULL) == VEXASRV_E_UNEXPECTED);

  /* A NULL tag is accepted; with no indexes, rows stays NULL and count becomes zero. */
  CHECK(vexasrv_srx_indexes(srx, &rows, &count, NULL) == VEXASRV_OK);
  CHECK(rows == NULL && count == 0);

  /* Setting an unreachable file still succeeds; the failure appears only at the next search. */
  CHECK(vexasrv_srx_set_index_file(srx, "/nonexistent/folder/x.db") == VEXASRV_OK);
  /* res was freed above, so it is reset to prove the failing call clears it again. */
  res = (char*)"untouched";
  CHECK(vexasrv_srx_search_x(srx, "a", 1, &res) == VEXASRV_E_UNEXPECTED);
  CHECK(res == NULL);
  CHECK(StartsWith(vexasrv_last_error(), "Failed to open database"));

  vexasrv_srx_destroy(srx);
  /* Destroy and free both accept NULL. */
  vexasrv_srx_destroy(NULL);
  vexasrv_free(NULL);

  remove("messages.xml");
  remove(index);
  return failures == 0 ? 0 : 1;
}
