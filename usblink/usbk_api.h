/* Our own declarations of the USB driver library's C interface, written from its
 * public documentation. Any library that exports these 96 names with these
 * signatures and layouts plugs in: the Windows driver library, our virtual
 * dosimeter and our libusb-1.0 back end.
 *
 * Contract of the operations the device port uses (all synchronous, BOOL nonzero
 * on success, called from the user-interface thread or the formatting worker,
 * never from two threads on one handle at once):
 *   LstK_Init          builds a list of attached devices the driver serves.
 *   LstK_FindByVidPid  finds an entry by vendor/product; the entry lives as long
 *                      as its list.
 *   LibK_LoadDriverAPI fills a KUSB_DRIVER_API for the entry's DriverID.
 *   UsbK_Init / Free   open / close a handle on an entry.
 *   ReadPipe/WritePipe block until done or the pipe time-out (ms policy 3);
 *                      the transferred count is what counts, not the BOOL.
 *   FlushPipe          discards bytes kept back from an earlier IN transfer.
 */
#ifndef VT_USBK_API_H
#define VT_USBK_API_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define KUSB_API __stdcall
#define KUSB_EXPORT __declspec(dllexport)
#else
#define KUSB_API
#define KUSB_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef unsigned char UCHAR;
typedef unsigned short USHORT;
typedef void VOID;
typedef void *PVOID;
typedef void *HANDLE;
typedef UCHAR *PUCHAR;
typedef UINT *PUINT;
typedef intptr_t INT_PTR;

/* Opaque handles and structures the program never looks into. */
typedef struct OVERLAPPED_ *LPOVERLAPPED;
typedef void *KLIB_HANDLE;
typedef void *KUSB_HANDLE;
typedef void *KLST_HANDLE;
typedef void *KHOT_HANDLE;
typedef void *KOVL_HANDLE;
typedef void *KOVL_POOL_HANDLE;
typedef void *KSTM_HANDLE;
typedef void *KISOCH_HANDLE;
typedef INT_PTR KLIB_USER_CONTEXT;
typedef INT KLIB_HANDLE_TYPE;
typedef INT KLST_FLAG;
typedef INT KLST_SYNC_FLAG;
typedef INT KOVL_POOL_FLAG;
typedef INT KOVL_WAIT_FLAG;
typedef INT KSTM_FLAG;
typedef INT KUSB_PROPERTY;
typedef INT_PTR(KUSB_API *KPROC)(void);
typedef struct KLIB_VERSION_ *PKLIB_VERSION;
typedef struct KLST_PATTERN_MATCH_ *PKLST_PATTERN_MATCH;
typedef struct KHOT_PARAMS_ *PKHOT_PARAMS;
typedef struct KSTM_CALLBACK_ *PKSTM_CALLBACK;
typedef struct KISO_CONTEXT_ *PKISO_CONTEXT;
typedef struct KISO_PACKET_ *PKISO_PACKET;
typedef struct KISOCH_PACKET_INFORMATION_ *PKISOCH_PACKET_INFORMATION;
typedef struct USB_INTERFACE_DESCRIPTOR_ *PUSB_INTERFACE_DESCRIPTOR;
typedef struct WINUSB_PIPE_INFORMATION_ *PWINUSB_PIPE_INFORMATION;
typedef struct WINUSB_PIPE_INFORMATION_EX_ *PWINUSB_PIPE_INFORMATION_EX;
typedef BOOL(KUSB_API KLIB_HANDLE_CLEANUP_CB)(KLIB_HANDLE, KLIB_HANDLE_TYPE, KLIB_USER_CONTEXT);
typedef BOOL(KUSB_API KLST_ENUM_DEVINFO_CB)(KLST_HANDLE, struct KLST_DEVINFO_ *, PVOID);
typedef BOOL(KUSB_API KISO_ENUM_PACKETS_CB)(UINT, PKISO_PACKET, PVOID);
typedef BOOL(KUSB_API KISOCH_ENUM_PACKETS_CB)(UINT, PUINT, PUINT, PUINT, PVOID);

/* The 8-byte control setup packet, passed by value. */
typedef struct WINUSB_SETUP_PACKET_ {
    UCHAR RequestType;
    UCHAR Request;
    USHORT Value;
    USHORT Index;
    USHORT Length;
} WINUSB_SETUP_PACKET;

#define KLST_STRING_MAX_LEN 256

typedef struct KLST_DEV_COMMON_INFO_ {
    INT Vid;
    INT Pid;
    INT MI;
    char InstanceID[KLST_STRING_MAX_LEN];
} KLST_DEV_COMMON_INFO;

/* One device-list entry, published field order. */
typedef struct KLST_DEVINFO_ {
    KLST_DEV_COMMON_INFO Common;
    INT DriverID;
    char DeviceInterfaceGUID[KLST_STRING_MAX_LEN];
    char DeviceID[KLST_STRING_MAX_LEN];
    char ClassGUID[KLST_STRING_MAX_LEN];
    char Mfg[KLST_STRING_MAX_LEN];
    char DeviceDesc[KLST_STRING_MAX_LEN];
    char Service[KLST_STRING_MAX_LEN];
    char SymbolicLink[KLST_STRING_MAX_LEN];
    char DevicePath[KLST_STRING_MAX_LEN];
    INT LUsb0FilterIndex;
    BOOL Connected;
    KLST_SYNC_FLAG SyncFlags;
    INT BusNumber;
    INT DeviceAddress;
    char SerialNumber[KLST_STRING_MAX_LEN];
} KLST_DEVINFO, *KLST_DEVINFO_HANDLE;

/* Hot-plug notification, in the published layout (2048 bytes in all). The
 * callback runs on a thread of the library; it must return quickly. */
#define KLST_SYNC_FLAG_ADDED 0x0002
#define KLST_SYNC_FLAG_REMOVED 0x0004

typedef INT KHOT_FLAG;
#define KHOT_FLAG_NONE 0x0000
#define KHOT_FLAG_PLUG_ALL_ON_INIT 0x0001 /* report the devices already attached */

typedef struct KLST_PATTERN_MATCH_ {
    char DeviceID[KLST_STRING_MAX_LEN];
    char DeviceInterfaceGUID[KLST_STRING_MAX_LEN];
    char ClassGUID[KLST_STRING_MAX_LEN];
    UCHAR Reserved[1024 - 3 * KLST_STRING_MAX_LEN];
} KLST_PATTERN_MATCH;

typedef VOID(KUSB_API *KHOT_PLUG_CB)(KHOT_HANDLE HotHandle, KLST_DEVINFO_HANDLE DeviceInfo, KLST_SYNC_FLAG PlugType);
typedef VOID(KUSB_API *KHOT_POWER_BROADCAST_CB)(KHOT_HANDLE HotHandle, KLST_DEVINFO_HANDLE DeviceInfo, UINT PbtEvent);

typedef struct KHOT_PARAMS_ {
    PVOID UserHwnd; /* window messages: not used by our libraries */
    UINT UserMessage;
    KHOT_FLAG Flags;
    KLST_PATTERN_MATCH PatternMatch; /* empty: every device the library serves */
    KHOT_PLUG_CB OnHotPlug;
    KHOT_POWER_BROADCAST_CB OnPowerBroadcast;
    UCHAR Reserved[2048 - sizeof(KLST_PATTERN_MATCH) - 3 * sizeof(PVOID) - 2 * sizeof(UINT)];
} KHOT_PARAMS;
#ifdef __cplusplus
static_assert(sizeof(KLST_PATTERN_MATCH) == 1024 && sizeof(KHOT_PARAMS) == 2048, "published sizes");
#endif

typedef struct KUSB_DRIVER_API_INFO_ {
    INT DriverID;
    INT FunctionCount;
} KUSB_DRIVER_API_INFO;

typedef BOOL(KUSB_API *KUSB_PipeTransfer)(KUSB_HANDLE, UCHAR PipeID, PUCHAR Buffer, UINT BufferLength,
                                          PUINT LengthTransferred, LPOVERLAPPED Overlapped);
typedef PVOID KUSB_AnyFunction; /* members the program never calls */

/* The driver's function set: 38 functions, 512 bytes whatever the pointer
 * size. Every member but GetSuperSpeedPipeCompanionDescriptor is one of the
 * entry points UsbK_<member>. */
#define VT_USBK_DRIVER_API_FUNCTIONS 38
typedef struct KUSB_DRIVER_API_ {
    KUSB_DRIVER_API_INFO Info;
    BOOL(KUSB_API *Init)(KUSB_HANDLE *InterfaceHandle, KLST_DEVINFO_HANDLE DevInfo);
    BOOL(KUSB_API *Free)(KUSB_HANDLE InterfaceHandle);
    BOOL(KUSB_API *ClaimInterface)(KUSB_HANDLE, UCHAR NumberOrIndex, BOOL IsIndex);
    BOOL(KUSB_API *ReleaseInterface)(KUSB_HANDLE, UCHAR NumberOrIndex, BOOL IsIndex);
    KUSB_AnyFunction SetAltInterface;
    KUSB_AnyFunction GetAltInterface;
    KUSB_AnyFunction GetDescriptor;
    KUSB_AnyFunction ControlTransfer;
    KUSB_AnyFunction SetPowerPolicy;
    KUSB_AnyFunction GetPowerPolicy;
    BOOL(KUSB_API *SetConfiguration)(KUSB_HANDLE, UCHAR ConfigurationNumber);
    BOOL(KUSB_API *GetConfiguration)(KUSB_HANDLE, PUCHAR ConfigurationNumber);
    KUSB_AnyFunction ResetDevice;
    KUSB_AnyFunction Initialize;
    KUSB_AnyFunction SelectInterface;
    KUSB_AnyFunction GetAssociatedInterface;
    KUSB_AnyFunction Clone;
    KUSB_AnyFunction QueryInterfaceSettings;
    KUSB_AnyFunction QueryDeviceInformation;
    KUSB_AnyFunction SetCurrentAlternateSetting;
    KUSB_AnyFunction GetCurrentAlternateSetting;
    KUSB_AnyFunction QueryPipe;
    BOOL(KUSB_API *SetPipePolicy)(KUSB_HANDLE, UCHAR PipeID, UINT PolicyType, UINT ValueLength, PVOID Value);
    KUSB_AnyFunction GetPipePolicy;
    KUSB_PipeTransfer ReadPipe;
    KUSB_PipeTransfer WritePipe;
    KUSB_AnyFunction ResetPipe;
    KUSB_AnyFunction AbortPipe;
    BOOL(KUSB_API *FlushPipe)(KUSB_HANDLE, UCHAR PipeID);
    KUSB_AnyFunction IsoReadPipe;
    KUSB_AnyFunction IsoWritePipe;
    KUSB_AnyFunction GetCurrentFrameNumber;
    KUSB_AnyFunction GetOverlappedResult;
    KUSB_AnyFunction GetProperty;
    KUSB_AnyFunction IsochReadPipe;
    KUSB_AnyFunction IsochWritePipe;
    KUSB_AnyFunction QueryPipeEx;
    KUSB_AnyFunction GetSuperSpeedPipeCompanionDescriptor;
    UCHAR z_F_i_x_e_d[512 - sizeof(KUSB_DRIVER_API_INFO) - sizeof(PVOID) * VT_USBK_DRIVER_API_FUNCTIONS];
} KUSB_DRIVER_API, *PKUSB_DRIVER_API;
#ifdef __cplusplus
static_assert(sizeof(KUSB_DRIVER_API) == 512, "a member added or lost: VT_USBK_DRIVER_API_FUNCTIONS counts them");
#endif

/* LstK_MoveNext past the last entry returns FALSE, sets the entry pointer to
 * null and leaves this error code (GetLastError on Windows, errno elsewhere). */
#ifdef _WIN32
#define VT_USBK_NO_MORE_ITEMS 259 /* ERROR_NO_MORE_ITEMS */
#else
#define VT_USBK_NO_MORE_ITEMS ENODATA
#endif

/* Pipe policy types the port sets. */
#define KUSB_POLICY_AUTO_CLEAR_STALL 0x02
#define KUSB_POLICY_PIPE_TRANSFER_TIMEOUT 0x03

/* The one list of the 96 entry points, in binding-table order:
 * X(return type, name, (parameters), (arguments), default result of a stub).
 * The two names given to XN have no forwarding function in the binding. The
 * device-handle entry points UsbK_<member> are written
 * XH(X, return type, member, ...): each is also the member of that name of
 * KUSB_DRIVER_API (VT_USBK_DRIVER_API_MEMBERS lists them). */
#define VT_USBK_ENTRY_POINTS(X) VT_USBK_ENTRY_POINT_LIST(X, X, VT_USBK_HANDLE_ENTRY)
#define VT_USBK_ENTRY_POINTS_EX(X, XN) VT_USBK_ENTRY_POINT_LIST(X, XN, VT_USBK_HANDLE_ENTRY)
#define VT_USBK_HANDLE_ENTRY(X, ret, member, params, args, dflt) X(ret, UsbK_##member, params, args, dflt)
/* M(X, return type, member, (parameters), (arguments), default) for each
 * member of KUSB_DRIVER_API that is an entry point (X is to be ignored). */
#define VT_USBK_DRIVER_API_MEMBERS(M) VT_USBK_ENTRY_POINT_LIST(VT_USBK_NOT_A_MEMBER, VT_USBK_NOT_A_MEMBER, M)
#define VT_USBK_NOT_A_MEMBER(ret, name, params, args, dflt)
#define VT_USBK_ENTRY_POINT_LIST(X, XN, XH)                                                                            \
    /* library and context */                                                                                          \
    X(VOID, LibK_GetVersion, (PKLIB_VERSION Version), (Version), )                                                     \
    X(KLIB_USER_CONTEXT, LibK_GetContext, (KLIB_HANDLE Handle, KLIB_HANDLE_TYPE HandleType), (Handle, HandleType), 0)  \
    X(BOOL, LibK_SetContext, (KLIB_HANDLE Handle, KLIB_HANDLE_TYPE HandleType, KLIB_USER_CONTEXT ContextValue),        \
      (Handle, HandleType, ContextValue), 0)                                                                           \
    X(BOOL, LibK_SetCleanupCallback,                                                                                   \
      (KLIB_HANDLE Handle, KLIB_HANDLE_TYPE HandleType, KLIB_HANDLE_CLEANUP_CB * CleanupCB),                           \
      (Handle, HandleType, CleanupCB), 0)                                                                              \
    X(BOOL, LibK_LoadDriverAPI, (PKUSB_DRIVER_API DriverAPI, INT DriverID), (DriverAPI, DriverID), 0)                  \
    X(BOOL, LibK_IsFunctionSupported, (PKUSB_DRIVER_API DriverAPI, UINT FunctionID), (DriverAPI, FunctionID), 0)       \
    X(BOOL, LibK_CopyDriverAPI, (PKUSB_DRIVER_API DriverAPI, KUSB_HANDLE UsbHandle), (DriverAPI, UsbHandle), 0)        \
    X(BOOL, LibK_GetProcAddress, (KPROC * ProcAddress, INT DriverID, INT FunctionID),                                  \
      (ProcAddress, DriverID, FunctionID), 0)                                                                          \
    X(BOOL, LibK_SetDefaultContext, (KLIB_HANDLE_TYPE HandleType, KLIB_USER_CONTEXT ContextValue),                     \
      (HandleType, ContextValue), 0)                                                                                   \
    X(KLIB_USER_CONTEXT, LibK_GetDefaultContext, (KLIB_HANDLE_TYPE HandleType), (HandleType), 0)                       \
    X(BOOL, LibK_Context_Init, (HANDLE Heap, PVOID Reserved), (Heap, Reserved), 0)                                     \
    XN(VOID, LibK_Context_Free, (void), (), )                                                                          \
    /* device handle */                                                                                                \
    XH(X, BOOL, Init, (KUSB_HANDLE * InterfaceHandle, KLST_DEVINFO_HANDLE DevInfo), (InterfaceHandle, DevInfo), 0)     \
    XH(X, BOOL, Free, (KUSB_HANDLE InterfaceHandle), (InterfaceHandle), 0)                                             \
    XH(X, BOOL, ClaimInterface, (KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL IsIndex),                      \
       (InterfaceHandle, NumberOrIndex, IsIndex), 0)                                                                   \
    XH(X, BOOL, ReleaseInterface, (KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL IsIndex),                    \
       (InterfaceHandle, NumberOrIndex, IsIndex), 0)                                                                   \
    XH(X, BOOL, SetAltInterface,                                                                                       \
       (KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL IsIndex, UCHAR AltSettingNumber),                       \
       (InterfaceHandle, NumberOrIndex, IsIndex, AltSettingNumber), 0)                                                 \
    XH(X, BOOL, GetAltInterface,                                                                                       \
       (KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL IsIndex, PUCHAR AltSettingNumber),                      \
       (InterfaceHandle, NumberOrIndex, IsIndex, AltSettingNumber), 0)                                                 \
    XH(X, BOOL, GetDescriptor,                                                                                         \
       (KUSB_HANDLE InterfaceHandle, UCHAR DescriptorType, UCHAR Index, USHORT LanguageID, PUCHAR Buffer,              \
        UINT BufferLength, PUINT LengthTransferred),                                                                   \
       (InterfaceHandle, DescriptorType, Index, LanguageID, Buffer, BufferLength, LengthTransferred), 0)               \
    XH(X, BOOL, ControlTransfer,                                                                                       \
       (KUSB_HANDLE InterfaceHandle, WINUSB_SETUP_PACKET SetupPacket, PUCHAR Buffer, UINT BufferLength,                \
        PUINT LengthTransferred, LPOVERLAPPED Overlapped),                                                             \
       (InterfaceHandle, SetupPacket, Buffer, BufferLength, LengthTransferred, Overlapped), 0)                         \
    XH(X, BOOL, SetPowerPolicy, (KUSB_HANDLE InterfaceHandle, UINT PolicyType, UINT ValueLength, PVOID Value),         \
       (InterfaceHandle, PolicyType, ValueLength, Value), 0)                                                           \
    XH(X, BOOL, GetPowerPolicy, (KUSB_HANDLE InterfaceHandle, UINT PolicyType, PUINT ValueLength, PVOID Value),        \
       (InterfaceHandle, PolicyType, ValueLength, Value), 0)                                                           \
    XH(X, BOOL, SetConfiguration, (KUSB_HANDLE InterfaceHandle, UCHAR ConfigurationNumber),                            \
       (InterfaceHandle, ConfigurationNumber), 0)                                                                      \
    XH(X, BOOL, GetConfiguration, (KUSB_HANDLE InterfaceHandle, PUCHAR ConfigurationNumber),                           \
       (InterfaceHandle, ConfigurationNumber), 0)                                                                      \
    XH(X, BOOL, ResetDevice, (KUSB_HANDLE InterfaceHandle), (InterfaceHandle), 0)                                      \
    XH(X, BOOL, Initialize, (HANDLE DeviceHandle, KUSB_HANDLE * InterfaceHandle), (DeviceHandle, InterfaceHandle), 0)  \
    XH(X, BOOL, SelectInterface, (KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL IsIndex),                     \
       (InterfaceHandle, NumberOrIndex, IsIndex), 0)                                                                   \
    XH(X, BOOL, GetAssociatedInterface,                                                                                \
       (KUSB_HANDLE InterfaceHandle, UCHAR AssociatedInterfaceIndex, KUSB_HANDLE * AssociatedInterfaceHandle),         \
       (InterfaceHandle, AssociatedInterfaceIndex, AssociatedInterfaceHandle), 0)                                      \
    XH(X, BOOL, Clone, (KUSB_HANDLE InterfaceHandle, KUSB_HANDLE * DstInterfaceHandle),                                \
       (InterfaceHandle, DstInterfaceHandle), 0)                                                                       \
    XH(X, BOOL, QueryInterfaceSettings,                                                                                \
       (KUSB_HANDLE InterfaceHandle, UCHAR AltSettingIndex, PUSB_INTERFACE_DESCRIPTOR UsbAltInterfaceDescriptor),      \
       (InterfaceHandle, AltSettingIndex, UsbAltInterfaceDescriptor), 0)                                               \
    XH(X, BOOL, QueryDeviceInformation,                                                                                \
       (KUSB_HANDLE InterfaceHandle, UINT InformationType, PUINT BufferLength, PUCHAR Buffer),                         \
       (InterfaceHandle, InformationType, BufferLength, Buffer), 0)                                                    \
    XH(X, BOOL, SetCurrentAlternateSetting, (KUSB_HANDLE InterfaceHandle, UCHAR AltSettingNumber),                     \
       (InterfaceHandle, AltSettingNumber), 0)                                                                         \
    XH(X, BOOL, GetCurrentAlternateSetting, (KUSB_HANDLE InterfaceHandle, PUCHAR AltSettingNumber),                    \
       (InterfaceHandle, AltSettingNumber), 0)                                                                         \
    XH(X, BOOL, QueryPipe,                                                                                             \
       (KUSB_HANDLE InterfaceHandle, UCHAR AltSettingNumber, UCHAR PipeIndex,                                          \
        PWINUSB_PIPE_INFORMATION PipeInformation),                                                                     \
       (InterfaceHandle, AltSettingNumber, PipeIndex, PipeInformation), 0)                                             \
    XH(X, BOOL, QueryPipeEx,                                                                                           \
       (KUSB_HANDLE InterfaceHandle, UCHAR AltSettingNumber, UCHAR PipeIndex,                                          \
        PWINUSB_PIPE_INFORMATION_EX PipeInformationEx),                                                                \
       (InterfaceHandle, AltSettingNumber, PipeIndex, PipeInformationEx), 0)                                           \
    XH(X, BOOL, SetPipePolicy,                                                                                         \
       (KUSB_HANDLE InterfaceHandle, UCHAR PipeID, UINT PolicyType, UINT ValueLength, PVOID Value),                    \
       (InterfaceHandle, PipeID, PolicyType, ValueLength, Value), 0)                                                   \
    XH(X, BOOL, GetPipePolicy,                                                                                         \
       (KUSB_HANDLE InterfaceHandle, UCHAR PipeID, UINT PolicyType, PUINT ValueLength, PVOID Value),                   \
       (InterfaceHandle, PipeID, PolicyType, ValueLength, Value), 0)                                                   \
    XH(X, BOOL, ReadPipe,                                                                                              \
       (KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, UINT BufferLength, PUINT LengthTransferred,          \
        LPOVERLAPPED Overlapped),                                                                                      \
       (InterfaceHandle, PipeID, Buffer, BufferLength, LengthTransferred, Overlapped), 0)                              \
    XH(X, BOOL, WritePipe,                                                                                             \
       (KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, UINT BufferLength, PUINT LengthTransferred,          \
        LPOVERLAPPED Overlapped),                                                                                      \
       (InterfaceHandle, PipeID, Buffer, BufferLength, LengthTransferred, Overlapped), 0)                              \
    XH(X, BOOL, ResetPipe, (KUSB_HANDLE InterfaceHandle, UCHAR PipeID), (InterfaceHandle, PipeID), 0)                  \
    XH(X, BOOL, AbortPipe, (KUSB_HANDLE InterfaceHandle, UCHAR PipeID), (InterfaceHandle, PipeID), 0)                  \
    XH(X, BOOL, FlushPipe, (KUSB_HANDLE InterfaceHandle, UCHAR PipeID), (InterfaceHandle, PipeID), 0)                  \
    XH(X, BOOL, IsoReadPipe,                                                                                           \
       (KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, UINT BufferLength, LPOVERLAPPED Overlapped,          \
        PKISO_CONTEXT IsoContext),                                                                                     \
       (InterfaceHandle, PipeID, Buffer, BufferLength, Overlapped, IsoContext), 0)                                     \
    XH(X, BOOL, IsoWritePipe,                                                                                          \
       (KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, UINT BufferLength, LPOVERLAPPED Overlapped,          \
        PKISO_CONTEXT IsoContext),                                                                                     \
       (InterfaceHandle, PipeID, Buffer, BufferLength, Overlapped, IsoContext), 0)                                     \
    XH(X, BOOL, GetCurrentFrameNumber, (KUSB_HANDLE InterfaceHandle, PUINT FrameNumber),                               \
       (InterfaceHandle, FrameNumber), 0)                                                                              \
    XH(X, BOOL, IsochReadPipe,                                                                                         \
       (KISOCH_HANDLE IsochHandle, UINT DataLength, PUINT FrameNumber, UINT NumberOfPackets, LPOVERLAPPED Overlapped), \
       (IsochHandle, DataLength, FrameNumber, NumberOfPackets, Overlapped), 0)                                         \
    XH(X, BOOL, IsochWritePipe,                                                                                        \
       (KISOCH_HANDLE IsochHandle, UINT DataLength, PUINT FrameNumber, UINT NumberOfPackets, LPOVERLAPPED Overlapped), \
       (IsochHandle, DataLength, FrameNumber, NumberOfPackets, Overlapped), 0)                                         \
    XH(X, BOOL, GetOverlappedResult,                                                                                   \
       (KUSB_HANDLE InterfaceHandle, LPOVERLAPPED Overlapped, PUINT lpNumberOfBytesTransferred, BOOL bWait),           \
       (InterfaceHandle, Overlapped, lpNumberOfBytesTransferred, bWait), 0)                                            \
    XH(X, BOOL, GetProperty,                                                                                           \
       (KUSB_HANDLE InterfaceHandle, KUSB_PROPERTY PropertyType, PUINT PropertySize, PVOID Value),                     \
       (InterfaceHandle, PropertyType, PropertySize, Value), 0)                                                        \
    /* device list */                                                                                                  \
    X(BOOL, LstK_Init, (KLST_HANDLE * DeviceList, KLST_FLAG Flags), (DeviceList, Flags), 0)                            \
    X(BOOL, LstK_InitEx, (KLST_HANDLE * DeviceList, KLST_FLAG Flags, PKLST_PATTERN_MATCH PatternMatch),                \
      (DeviceList, Flags, PatternMatch), 0)                                                                            \
    X(BOOL, LstK_Free, (KLST_HANDLE DeviceList), (DeviceList), 0)                                                      \
    X(BOOL, LstK_Enumerate, (KLST_HANDLE DeviceList, KLST_ENUM_DEVINFO_CB * EnumDevListCB, PVOID Context),             \
      (DeviceList, EnumDevListCB, Context), 0)                                                                         \
    X(BOOL, LstK_Current, (KLST_HANDLE DeviceList, KLST_DEVINFO_HANDLE * DeviceInfo), (DeviceList, DeviceInfo), 0)     \
    X(BOOL, LstK_MoveNext, (KLST_HANDLE DeviceList, KLST_DEVINFO_HANDLE * DeviceInfo), (DeviceList, DeviceInfo), 0)    \
    X(VOID, LstK_MoveReset, (KLST_HANDLE DeviceList), (DeviceList), )                                                  \
    X(BOOL, LstK_FindByVidPid, (KLST_HANDLE DeviceList, INT Vid, INT Pid, KLST_DEVINFO_HANDLE * DeviceInfo),           \
      (DeviceList, Vid, Pid, DeviceInfo), 0)                                                                           \
    X(BOOL, LstK_Count, (KLST_HANDLE DeviceList, PUINT Count), (DeviceList, Count), 0)                                 \
    /* hot-plug */                                                                                                     \
    X(BOOL, HotK_Init, (KHOT_HANDLE * Handle, PKHOT_PARAMS InitParams), (Handle, InitParams), 0)                       \
    X(BOOL, HotK_Free, (KHOT_HANDLE Handle), (Handle), 0)                                                              \
    XN(VOID, HotK_FreeAll, (void), (), )                                                                               \
    /* overlapped I/O */                                                                                               \
    X(BOOL, OvlK_Acquire, (KOVL_HANDLE * OverlappedK, KOVL_POOL_HANDLE PoolHandle), (OverlappedK, PoolHandle), 0)      \
    X(BOOL, OvlK_Release, (KOVL_HANDLE OverlappedK), (OverlappedK), 0)                                                 \
    X(BOOL, OvlK_Init,                                                                                                 \
      (KOVL_POOL_HANDLE * PoolHandle, KUSB_HANDLE UsbHandle, INT MaxOverlappedCount, KOVL_POOL_FLAG Flags),            \
      (PoolHandle, UsbHandle, MaxOverlappedCount, Flags), 0)                                                           \
    X(BOOL, OvlK_Free, (KOVL_POOL_HANDLE PoolHandle), (PoolHandle), 0)                                                 \
    X(HANDLE, OvlK_GetEventHandle, (KOVL_HANDLE OverlappedK), (OverlappedK), 0)                                        \
    X(BOOL, OvlK_Wait, (KOVL_HANDLE OverlappedK, INT TimeoutMS, KOVL_WAIT_FLAG WaitFlags, PUINT TransferredLength),    \
      (OverlappedK, TimeoutMS, WaitFlags, TransferredLength), 0)                                                       \
    X(BOOL, OvlK_WaitOldest,                                                                                           \
      (KOVL_POOL_HANDLE PoolHandle, KOVL_HANDLE * OverlappedK, INT TimeoutMS, KOVL_WAIT_FLAG WaitFlags,                \
       PUINT TransferredLength),                                                                                       \
      (PoolHandle, OverlappedK, TimeoutMS, WaitFlags, TransferredLength), 0)                                           \
    X(BOOL, OvlK_WaitOrCancel, (KOVL_HANDLE OverlappedK, INT TimeoutMS, PUINT TransferredLength),                      \
      (OverlappedK, TimeoutMS, TransferredLength), 0)                                                                  \
    X(BOOL, OvlK_WaitAndRelease, (KOVL_HANDLE OverlappedK, INT TimeoutMS, PUINT TransferredLength),                    \
      (OverlappedK, TimeoutMS, TransferredLength), 0)                                                                  \
    X(BOOL, OvlK_IsComplete, (KOVL_HANDLE OverlappedK), (OverlappedK), 0)                                              \
    X(BOOL, OvlK_ReUse, (KOVL_HANDLE OverlappedK), (OverlappedK), 0)                                                   \
    /* pipe streams */                                                                                                 \
    X(BOOL, StmK_Init,                                                                                                 \
      (KSTM_HANDLE * StreamHandle, KUSB_HANDLE UsbHandle, UCHAR PipeID, INT MaxTransferSize, INT MaxPendingTransfers,  \
       INT MaxPendingIO, PKSTM_CALLBACK Callbacks, KSTM_FLAG Flags),                                                   \
      (StreamHandle, UsbHandle, PipeID, MaxTransferSize, MaxPendingTransfers, MaxPendingIO, Callbacks, Flags), 0)      \
    X(BOOL, StmK_Free, (KSTM_HANDLE StreamHandle), (StreamHandle), 0)                                                  \
    X(BOOL, StmK_Start, (KSTM_HANDLE StreamHandle), (StreamHandle), 0)                                                 \
    X(BOOL, StmK_Stop, (KSTM_HANDLE StreamHandle, INT TimeoutCancelMS), (StreamHandle, TimeoutCancelMS), 0)            \
    X(BOOL, StmK_Read, (KSTM_HANDLE StreamHandle, PUCHAR Buffer, INT Offset, INT Length, PUINT TransferredLength),     \
      (StreamHandle, Buffer, Offset, Length, TransferredLength), 0)                                                    \
    X(BOOL, StmK_Write, (KSTM_HANDLE StreamHandle, PUCHAR Buffer, INT Offset, INT Length, PUINT TransferredLength),    \
      (StreamHandle, Buffer, Offset, Length, TransferredLength), 0)                                                    \
    /* isochronous, first form */                                                                                      \
    X(BOOL, IsoK_Init, (PKISO_CONTEXT * IsoContext, INT NumberOfPackets, INT StartFrame),                              \
      (IsoContext, NumberOfPackets, StartFrame), 0)                                                                    \
    X(BOOL, IsoK_Free, (PKISO_CONTEXT IsoContext), (IsoContext), 0)                                                    \
    X(BOOL, IsoK_SetPackets, (PKISO_CONTEXT IsoContext, INT PacketSize), (IsoContext, PacketSize), 0)                  \
    X(BOOL, IsoK_SetPacket, (PKISO_CONTEXT IsoContext, INT PacketIndex, PKISO_PACKET IsoPacket),                       \
      (IsoContext, PacketIndex, IsoPacket), 0)                                                                         \
    X(BOOL, IsoK_GetPacket, (PKISO_CONTEXT IsoContext, INT PacketIndex, PKISO_PACKET IsoPacket),                       \
      (IsoContext, PacketIndex, IsoPacket), 0)                                                                         \
    X(BOOL, IsoK_EnumPackets,                                                                                          \
      (PKISO_CONTEXT IsoContext, KISO_ENUM_PACKETS_CB * EnumPackets, INT StartPacketIndex, PVOID UserState),           \
      (IsoContext, EnumPackets, StartPacketIndex, UserState), 0)                                                       \
    X(BOOL, IsoK_ReUse, (PKISO_CONTEXT IsoContext), (IsoContext), 0)                                                   \
    /* isochronous, second form */                                                                                     \
    X(BOOL, IsochK_Init,                                                                                               \
      (KISOCH_HANDLE * IsochHandle, KUSB_HANDLE InterfaceHandle, UCHAR PipeId, UINT MaxNumberOfPackets,                \
       PUCHAR TransferBuffer, UINT TransferBufferSize),                                                                \
      (IsochHandle, InterfaceHandle, PipeId, MaxNumberOfPackets, TransferBuffer, TransferBufferSize), 0)               \
    X(BOOL, IsochK_Free, (KISOCH_HANDLE IsochHandle), (IsochHandle), 0)                                                \
    X(BOOL, IsochK_SetPacketOffsets, (KISOCH_HANDLE IsochHandle, UINT PacketSize), (IsochHandle, PacketSize), 0)       \
    X(BOOL, IsochK_SetPacket, (KISOCH_HANDLE IsochHandle, UINT PacketIndex, UINT Offset, UINT Length, UINT Status),    \
      (IsochHandle, PacketIndex, Offset, Length, Status), 0)                                                           \
    X(BOOL, IsochK_GetPacket, (KISOCH_HANDLE IsochHandle, UINT PacketIndex, PUINT Offset, PUINT Length, PUINT Status), \
      (IsochHandle, PacketIndex, Offset, Length, Status), 0)                                                           \
    X(BOOL, IsochK_EnumPackets,                                                                                        \
      (KISOCH_HANDLE IsochHandle, KISOCH_ENUM_PACKETS_CB * EnumPackets, UINT StartPacketIndex, PVOID UserState),       \
      (IsochHandle, EnumPackets, StartPacketIndex, UserState), 0)                                                      \
    X(BOOL, IsochK_CalcPacketInformation,                                                                              \
      (BOOL IsHighSpeed, PWINUSB_PIPE_INFORMATION_EX PipeInformationEx, PKISOCH_PACKET_INFORMATION PacketInformation), \
      (IsHighSpeed, PipeInformationEx, PacketInformation), 0)                                                          \
    X(BOOL, IsochK_GetNumberOfPackets, (KISOCH_HANDLE IsochHandle, PUINT NumberOfPackets),                             \
      (IsochHandle, NumberOfPackets), 0)                                                                               \
    X(BOOL, IsochK_SetNumberOfPackets, (KISOCH_HANDLE IsochHandle, UINT NumberOfPackets),                              \
      (IsochHandle, NumberOfPackets), 0)                                                                               \
    /* libusb-0 compatibility */                                                                                       \
    X(BOOL, LUsb0_ControlTransfer,                                                                                     \
      (KUSB_HANDLE InterfaceHandle, WINUSB_SETUP_PACKET SetupPacket, PUCHAR Buffer, UINT BufferLength,                 \
       PUINT LengthTransferred, LPOVERLAPPED Overlapped),                                                              \
      (InterfaceHandle, SetupPacket, Buffer, BufferLength, LengthTransferred, Overlapped), 0)                          \
    X(BOOL, LUsb0_SetConfiguration, (KUSB_HANDLE InterfaceHandle, UCHAR ConfigurationNumber),                          \
      (InterfaceHandle, ConfigurationNumber), 0)

#define VT_USBK_COUNT_ONE(ret, name, params, args, dflt) +1
enum { VT_USBK_ENTRY_POINT_COUNT = 0 VT_USBK_ENTRY_POINTS(VT_USBK_COUNT_ONE) };

/* Function-pointer types, one per entry point: KPFN_<name>. */
#define VT_USBK_TYPEDEF(ret, name, params, args, dflt) typedef ret(KUSB_API *KPFN_##name) params;
VT_USBK_ENTRY_POINTS(VT_USBK_TYPEDEF)
#undef VT_USBK_TYPEDEF

#ifdef __cplusplus
}
#endif

/* For a driver library of ours: expand VT_USBK_DEFINE_WEAK_STUBS() once in one
 * C++ file of the library. It exports all 96 names as weak stubs that fail
 * cleanly (FALSE, zero or nothing) without touching their arguments; the library
 * overrides the ones it implements with ordinary (strong) definitions. */
#if defined(__cplusplus)
#ifdef _WIN32
/* A DLL cannot export a weak definition: there the stubs are ordinary ones,
 * linked after the library's own and overridden by link order. */
#define VT_USBK_WEAK_STUB(ret, name, params, args, dflt) \
    extern "C" KUSB_EXPORT ret KUSB_API name params { return dflt; }
#else
#define VT_USBK_WEAK_STUB(ret, name, params, args, dflt) \
    extern "C" KUSB_EXPORT __attribute__((weak)) ret KUSB_API name params { return dflt; }
#endif
#define VT_USBK_DEFINE_WEAK_STUBS()                                                         \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wunused-parameter\"") \
        VT_USBK_ENTRY_POINTS(VT_USBK_WEAK_STUB) _Pragma("GCC diagnostic pop")
#endif

#endif /* VT_USBK_API_H */
