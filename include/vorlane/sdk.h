/*
 * Vorlane host SDK: the binary contract between a host application and
 * vorlane.dll.  C and C++ hosts can build every object the module reads
 * from this header alone.
 *
 * Every export but GetPluginIntfVersion takes one pointer to a VlCallRec
 * that the host fills before the call and reads after it:
 *
 *   VlCallRec rec = {0};
 *   rec.RecSize = sizeof rec;          // 102 on 32-bit targets
 *   rec.InstanceID = 1;                // first call with a new id creates it
 *   rec.Params = my_list;              // a VlParamsList with "COMMAND" = "LOAD"
 *   int32_t rc = ExecutePluginCommand(&rec);
 *
 * Memory: lists, items, item arrays and texts live on the process heap
 * (HeapAlloc/HeapReAlloc/HeapFree on GetProcessHeap(); malloc/realloc/free on
 * POSIX), so either side may free what the other allocated.  OLE strings are
 * SysAllocString/SysFreeString (on POSIX a malloc'ed block: 4-byte byte length,
 * UTF-16 units, 16-bit NUL; the BSTR points at the first unit).
 *
 * Texts (VlText) follow the 32-bit Delphi run-time: a char* to the first
 * character (null = empty) with a header before it, see VlTextHeader.
 *
 * Class references: offset 0 of every list and item points at a class
 * record; the pointer-sized slot at (class reference - VL_CLASSNAME_SLOT)
 * holds the address of the class name as a ShortString (length byte, then
 * characters).  The module recognises rows lists by that name, ignoring case
 * ("TdekRowsParamsList"), never by the identity of the class record, so a
 * host may use class records of its own.
 */
#ifndef VORLANE_SDK_H
#define VORLANE_SDK_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VL_STDCALL __stdcall
#else
#define VL_STDCALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Roles (TModuleType): bit n of a one-byte set is the role with ordinal n. */
enum VlModuleType {
  VL_MTT_DATA_QUERY = 0,
  VL_MTT_DATA_PARSER = 1,
  VL_MTT_DATA_EXPORT = 2,
  VL_MTT_EVENTS_HANDLING = 3,
  VL_MTT_LOGGING = 4,
  VL_MTT_FILTER = 5,
  VL_MTT_DEVICE_LAYER = 6,
  VL_MTT_MENU_EXT = 7
};

/* Module options (TModuleOption), a one-byte set like the roles. */
enum VlModuleOption { VL_MO_NO_CONFIG = 0, VL_MO_XML_OPTIONS = 1 };

#define VL_LIST_SIGNATURE 0x0FDE2E4Bu
#define VL_RELEASE_FLAG 255
#define VL_DATAKIND_LIST 1
#define VL_DATAKIND_BYTES 2
#define VL_RESULTKIND_ROWS 1
#define VL_RESULTKIND_INT 5
#define VL_NEW_ROW "$NEW_ROW$"
/* The output text of ProcessData and GetData: the packets the call
 * accepted, each followed by this separator. */
#define VL_PACKET_SEPARATOR "<{[::]}>"

/* Window messages the module sends or posts to the host's message window.
 * wParam is always the instance's HostTag. */
#define VL_WM_COPYDATA 74      /* lParam: COPYDATASTRUCT*, dwData 1 = queued batch, 2 = one line */
#define VL_WM_LOG_WAITING 1809 /* log lines wait for GetLogEx */
#define VL_WM_DATA_WAITING 1810 /* lParam: notification reference for GetData */

/* Status values in ResultValue after ShowOptionsDialog. */
#define VL_DIALOG_CANCELLED 0
#define VL_DIALOG_ACCEPTED 1
#define VL_DIALOG_NO_INSTANCE 2
#define VL_DIALOG_NONE 3

/* The module's own commands, sent like "LOAD" through ExecutePluginCommand
 * with "COMMAND" in Params (GetCustomCommands lists none of them; a module
 * without one answers -2, "not handled"):
 *
 *   "CHECK-SETTINGS"  INI-FILE, INISectionPrefix -> RESULT: one finding a
 *                     line, "LINE|TEXT" (LINE 0: the file as a whole).
 *                     With SAMPLE (a capture text or "#XX" text) the
 *                     configuration also runs over the sample, as the
 *                     options dialog's Preview runs it; SUMMARY (optional)
 *                     then gets the sample's counts as PACKET-COUNTS words them.
 *   "DROP-PARTIAL"    DataSourceID, ClientID -> RESULT: the bytes of an
 *                     unfinished packet dropped (after a reconnect).
 *   "PENDING-BYTES"   DataSourceID, ClientID -> RESULT: the bytes the client
 *                     holds that no packet took yet.
 *   "SUGGEST"         SAMPLE -> RESULT: a settings text proposed for it; WHY.
 *   "PACKET-COUNTS"   DataSourceID (0: every data source together) ->
 *                     RESULT: "NAME=VALUE" lines, CR LF after each:
 *                       frames, rows, dropped    always
 *                       checksum, checksum-first ("expected 5A, found 3C"),
 *                       too-short, too-long, control-length,
 *                       minimal-interval, filtered, filtered-rule-N,
 *                       restarted, sign-timeout (+ sign-timeout-bytes)
 *                                                packets dropped, by reason
 *                       before-start-bytes, overflow-bytes
 *                                                bytes that were no packet
 *                     SUMMARY (optional): the same on one line, "36 frames:
 *                     2 rows; 34 dropped: checksum 34 (first: expected 5A,
 *                     found 3C)".  DETAILS (optional): one line per drop
 *                     since the last call that asked, "SOURCE: dropped:
 *                     REASON: PACKET"; the first such call starts the
 *                     keeping.  Returns 0, or -1 without RESULT or for a
 *                     data source the module has no worker for.
 * The counts run from SET-STATE on and are never reset. */
#define VL_CMD_PACKET_COUNTS "PACKET-COUNTS"

/* OLE variant, 16 bytes on 32-bit targets (24 on 64-bit, as on Windows).
 * The module writes EMPTY, NULL, I4, I8, R8, CY, DATE, BSTR and BOOL; it
 * reads the others too, as hosts may send them. */
enum VlVarType {
  VL_VT_EMPTY = 0,
  VL_VT_NULL = 1,
  VL_VT_I2 = 2,
  VL_VT_I4 = 3,
  VL_VT_R4 = 4,
  VL_VT_R8 = 5,
  VL_VT_CY = 6,
  VL_VT_DATE = 7,
  VL_VT_BSTR = 8,
  VL_VT_BOOL = 11,
  VL_VT_I1 = 16,
  VL_VT_UI1 = 17,
  VL_VT_UI2 = 18,
  VL_VT_UI4 = 19,
  VL_VT_I8 = 20,
  VL_VT_INT = 22,
  VL_VT_UINT = 23,
  /* A single-byte text in a variant, as Delphi hosts store strings
   * (varString): u.record.pvRecord is a VlText. */
  VL_VT_STRING = 0x100
};
#define VL_VARIANT_TRUE ((int16_t)-1)
#define VL_VARIANT_FALSE ((int16_t)0)

typedef uint16_t* VlBstr;

typedef struct VlVariant {
  uint16_t vt;
  uint16_t reserved1, reserved2, reserved3;
  union {
    int32_t lVal;
    double dblVal;
    int64_t cyVal; /* currency: value * 10000 */
    double date;   /* days since 1899-12-30, fraction = time of day */
    VlBstr bstrVal;
    int16_t boolVal;
    int64_t llVal;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } record; /* never used; gives the union its Windows size */
  } u;
} VlVariant;

/* Header of a text; the text pointer points just past it. */
typedef struct VlTextHeader {
  uint16_t codePage;    /* 0 */
  uint16_t elementSize; /* 1 */
  int32_t refCount;     /* -1 = constant, never freed */
  int32_t length;       /* characters, without the NUL after them */
} VlTextHeader;
typedef char* VlText;

/* Distance below a class reference of the slot holding the ShortString
 * address of the class name. */
#define VL_CLASSNAME_SLOT (14 * sizeof(void*))

typedef struct VlParamsListItem {
  const void* ClassRef; /* class name "TdekParamsListItem" */
  VlText Name;
  VlText LowerName; /* Name lower-cased, for look-ups */
  uint32_t Unused1;
  uint8_t State; /* 2 once added */
  uint8_t Unused2[7];
  VlVariant Value;
} VlParamsListItem;

typedef struct VlParamsList {
  const void* ClassRef; /* "TdekParamsList" or "TdekRowsParamsList" */
  VlParamsListItem** Items;
  int32_t Count;
  int32_t Capacity;
  uint32_t Signature; /* VL_LIST_SIGNATURE while alive, 0 once destroyed */
  VlText ListID;      /* "{GUID}" */
  int32_t Tag;
} VlParamsList;

typedef struct VlRowsParamsList {
  VlParamsList base;
  int32_t Unused;
} VlRowsParamsList;

#pragma pack(push, 1)
typedef struct VlCallRec {
  uint32_t RecSize;
  uint8_t ReleaseFlag;
  uint32_t InstanceID;
  uint32_t HostTag;
  uint32_t DataSourceID;
  uint32_t ClientID;
  uint8_t ModuleTypes;
  VlParamsList* Params;
  uint32_t Reserved1;
  int32_t DataSize;
  uint8_t DataKind;
  void* Data;
  uint32_t Reserved2;
  int32_t ResultSize;
  uint8_t ResultKind;
  intptr_t ResultValue; /* an integer, or a VlRowsParamsList* (ResultKind 1) */
  char ClientName[50];
} VlCallRec;
#pragma pack(pop)

#if !defined(__cplusplus) || __cplusplus >= 201103L
#if INTPTR_MAX == INT32_MAX
#ifdef __cplusplus
#define VL_STATIC_ASSERT static_assert
#else
#define VL_STATIC_ASSERT _Static_assert
#endif
VL_STATIC_ASSERT(sizeof(VlCallRec) == 102, "call record is 102 bytes");
VL_STATIC_ASSERT(offsetof(VlCallRec, ReleaseFlag) == 4, "ReleaseFlag");
VL_STATIC_ASSERT(offsetof(VlCallRec, InstanceID) == 5, "InstanceID");
VL_STATIC_ASSERT(offsetof(VlCallRec, HostTag) == 9, "HostTag");
VL_STATIC_ASSERT(offsetof(VlCallRec, DataSourceID) == 13, "DataSourceID");
VL_STATIC_ASSERT(offsetof(VlCallRec, ClientID) == 17, "ClientID");
VL_STATIC_ASSERT(offsetof(VlCallRec, ModuleTypes) == 21, "ModuleTypes");
VL_STATIC_ASSERT(offsetof(VlCallRec, Params) == 22, "Params");
VL_STATIC_ASSERT(offsetof(VlCallRec, DataSize) == 30, "DataSize");
VL_STATIC_ASSERT(offsetof(VlCallRec, DataKind) == 34, "DataKind");
VL_STATIC_ASSERT(offsetof(VlCallRec, Data) == 35, "Data");
VL_STATIC_ASSERT(offsetof(VlCallRec, ResultSize) == 43, "ResultSize");
VL_STATIC_ASSERT(offsetof(VlCallRec, ResultKind) == 47, "ResultKind");
VL_STATIC_ASSERT(offsetof(VlCallRec, ResultValue) == 48, "ResultValue");
VL_STATIC_ASSERT(offsetof(VlCallRec, ClientName) == 52, "ClientName");
VL_STATIC_ASSERT(sizeof(VlVariant) == 16, "variant is 16 bytes");
VL_STATIC_ASSERT(offsetof(VlParamsList, Signature) == 16, "Signature");
VL_STATIC_ASSERT(offsetof(VlParamsList, ListID) == 20, "ListID");
VL_STATIC_ASSERT(offsetof(VlParamsList, Tag) == 24, "Tag");
VL_STATIC_ASSERT(sizeof(VlRowsParamsList) == 32, "rows list");
VL_STATIC_ASSERT(offsetof(VlParamsListItem, State) == 16, "State");
VL_STATIC_ASSERT(offsetof(VlParamsListItem, Value) == 24, "Value");
VL_STATIC_ASSERT(sizeof(VlTextHeader) == 12, "text header");
#endif
#endif

/* The twelve exports, with their ordinals. */
int32_t VL_STDCALL GetLogEx(VlCallRec* rec);               /* 1 */
int32_t VL_STDCALL GetEvents(VlCallRec* rec);              /* 2 */
int32_t VL_STDCALL GetData(VlCallRec* rec);                /* 3 */
int32_t VL_STDCALL ProcessData(VlCallRec* rec);            /* 4 */
void VL_STDCALL ShowOptionsDialog(VlCallRec* rec);         /* 5 */
uint8_t VL_STDCALL MultiThreadSupport(VlCallRec* rec);     /* 6 */
int32_t VL_STDCALL GetCustomCommands(VlCallRec* rec);      /* 7 */
int32_t VL_STDCALL GetPluginIntfVersion(void);             /* 8 */
float VL_STDCALL GetAppMinVersion(VlCallRec* rec);         /* 9 */
int32_t VL_STDCALL GetModuleType(VlCallRec* rec);          /* 10 */
const char* VL_STDCALL GetModuleDescription(VlCallRec* rec); /* 11 */
int32_t VL_STDCALL ExecutePluginCommand(VlCallRec* rec);   /* 12 */

/* Functions the host exports from the module it passes as "HANDLE". */
typedef int32_t(VL_STDCALL* VlSendDataFn)(uint32_t hostTag, uint32_t dataSourceId, uint32_t zero,
                                          const void* bytes, int32_t count);
typedef int32_t(VL_STDCALL* VlSendByteFn)(uint32_t hostTag, uint32_t dataSourceId, uint32_t zero,
                                          uint32_t byte);
typedef int32_t(VL_STDCALL* VlSendStringFn)(uint32_t hostTag, uint32_t dataSourceId, uint32_t zero,
                                            const char* text);

#ifdef __cplusplus
}
#endif

#endif /* VORLANE_SDK_H */
