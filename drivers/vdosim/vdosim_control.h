/* Control interface of the virtual dosimeter (libvtdosim.so), for tests.
 *
 * The library emulates one dosimeter behind the 96 driver entry points. A test
 * links the library directly to reach these functions and may also dlopen it by
 * path: both reach the same instance. Every function is thread-safe and returns
 * at once. Strings are copied; lengths are clamped to the buffers given. */
#ifndef VT_VDOSIM_CONTROL_H
#define VT_VDOSIM_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32
#define VDOSIM_EXPORT __declspec(dllexport)
#else
#define VDOSIM_EXPORT __attribute__((visibility("default")))
#endif

/* ---- the set of devices ----
 *
 * The library presents 1 to 64 dosimeters (VDOSIM_DEVICES=N at start), each
 * with its own list entry, serial number ("S012345", "S012346", ...), model,
 * faults and log. Every other control function acts on the selected device
 * (the first one unless chosen otherwise). */
VDOSIM_EXPORT void vdosim_set_device_count(int count);
VDOSIM_EXPORT int vdosim_device_count(void);
/* Returns 0 (and changes nothing) for an index outside the set. */
VDOSIM_EXPORT int vdosim_select_device(int index);
/* Keeps every device's state (settings with gain, level offset and clock,
 * measurement state, battery, memory, sensitivity error, texts, plug) in
 * `path` between processes, as VDOSIM_STATE=path does at start: takes over
 * what the file holds (its device count too), then writes the file atomically
 * after every change. NULL stops keeping it. Returns 0 when the file is there
 * but unusable (it is then written afresh). */
VDOSIM_EXPORT int vdosim_set_state_file(const char *path);

/* ---- whole device ---- */

/* Power-on defaults for everything: one device, selected, no state file;
 * plugged in, Connected 1, state Finished (1), real time, default
 * settings/texts/sources, no faults, empty log, zero counts.
 * Handles already open stay usable. */
VDOSIM_EXPORT void vdosim_reset(void);
/* Plugged in (listed) or not. Unplugged: not listed, and a transfer on a handle
 * that is still open returns a zero count at once. */
VDOSIM_EXPORT void vdosim_set_plugged(int plugged);
/* The Connected flag of the list entry (listed but not connected when 0). */
VDOSIM_EXPORT void vdosim_set_connected_flag(int connected);
/* Texts of the list entry; defaults "Dozymetr VT-40" and "S012345". */
VDOSIM_EXPORT void vdosim_set_description(const char *text);
VDOSIM_EXPORT void vdosim_set_serial(const char *text);
/* Step mode: every ReadStatus advances the device by exactly one second. Off
 * (default): seconds follow the wall clock. */
VDOSIM_EXPORT void vdosim_set_step_mode(int on);

/* ---- fault injection ---- */

enum vdosim_fault {
    VDOSIM_FAULT_NONE = 0,
    VDOSIM_FAULT_SHORT_HEADER_WRITE = 1,  /* next 8-byte write moves fewer bytes */
    VDOSIM_FAULT_SHORT_PAYLOAD_WRITE = 2, /* next payload write moves fewer bytes */
    VDOSIM_FAULT_SHORT_HEADER_READ = 3,   /* next 12-byte read moves fewer bytes */
    VDOSIM_FAULT_SHORT_PAYLOAD_READ = 4,  /* next payload read moves fewer bytes */
    VDOSIM_FAULT_OVERSIZED_REPLY = 5,     /* next reply header announces 600 bytes */
    VDOSIM_FAULT_FORMAT_NO_REPLY = 6,     /* next FormatMemory is never answered: its read times out
                                             and the memory stays as it was */
    /* Sticky until cleared: the device stops answering. Every read waits for
     * the pipe's time-out and moves nothing; a pipe abort or an unplug ends it
     * at once, clearing the fault lets it go on as usual. Writes still go in. */
    VDOSIM_FAULT_STOPS_ANSWERING = 7,
    VDOSIM_FAULT_EMPTY_REPLY = 8 /* next reply announces and carries no payload */
};
/* Arms a one-shot fault for the next matching transfer (several may be armed);
 * VDOSIM_FAULT_STOPS_ANSWERING stays until cleared. */
VDOSIM_EXPORT void vdosim_inject_fault(int fault);
/* Disarms every one-shot fault and clears every sticky failure. */
VDOSIM_EXPORT void vdosim_clear_faults(void);
/* Caps every pipe time-out the device keeps to (0, the default: the time-out
 * the pipe policy set), so that a test need not wait 30 s for a read to time
 * out. */
VDOSIM_EXPORT void vdosim_set_timeout_cap_ms(int ms);
/* Reads under way in the driver now (so a test knows one is waiting). */
VDOSIM_EXPORT int vdosim_reads_in_progress(void);

enum vdosim_fail_op {
    VDOSIM_FAIL_LOAD_DRIVER_API = 1, /* LibK_LoadDriverAPI */
    VDOSIM_FAIL_USB_INIT = 2,        /* UsbK_Init */
    VDOSIM_FAIL_GET_CONFIGURATION = 3,
    VDOSIM_FAIL_SET_CONFIGURATION = 4,
    VDOSIM_FAIL_CLAIM_INTERFACE = 5
};
/* Sticky: the operation returns FALSE until set back to 0. */
VDOSIM_EXPORT void vdosim_set_fail(int op, int fail);

/* Every read blocks this long before it is served (0: not at all). */
VDOSIM_EXPORT void vdosim_set_read_delay_ms(int ms);

/* ---- transfer log ---- */

enum vdosim_transfer_kind { VDOSIM_WRITE = 1, VDOSIM_READ = 2, VDOSIM_FLUSH = 3, VDOSIM_ABORT = 4 };

#define VDOSIM_LOG_DATA_MAX 600

typedef struct vdosim_transfer {
    int kind;             /* vdosim_transfer_kind */
    int pipe;             /* pipe id, e.g. 0x01 or 0x82 */
    uint32_t requested;   /* length the caller asked for (0 for a flush or an abort) */
    uint32_t transferred; /* count reported back */
    uint32_t data_len;    /* bytes kept in data: min(transferred, VDOSIM_LOG_DATA_MAX) */
    uint8_t data[VDOSIM_LOG_DATA_MAX];
} vdosim_transfer;

/* The log keeps the newest 4096 transfers. */
VDOSIM_EXPORT int vdosim_log_count(void);
/* Copies entry i (0 = oldest); returns 0 when i is out of range. */
VDOSIM_EXPORT int vdosim_log_entry(int i, vdosim_transfer *out);
VDOSIM_EXPORT void vdosim_log_clear(void);
/* UsbK_Init / UsbK_Free calls that succeeded since the reset. */
VDOSIM_EXPORT int vdosim_open_count(void);
VDOSIM_EXPORT int vdosim_close_count(void);
/* Copies the last record received by WriteSettings (256 bytes); returns 0 when
 * none arrived since the reset. */
VDOSIM_EXPORT int vdosim_last_written_settings(uint8_t out[256]);

/* ---- device state ---- */

/* Sound source: ambient noise around a level, or a steady calibrator tone. */
VDOSIM_EXPORT void vdosim_set_ambient(double levelDb);
VDOSIM_EXPORT void vdosim_set_calibrator(double levelDb);
/* Microphone sensitivity off its nominal value by this many dB (default 0):
 * every level reads that much high until a calibration corrects the gain. */
VDOSIM_EXPORT void vdosim_set_sensitivity_error(double db);
VDOSIM_EXPORT void vdosim_set_battery_raw(int raw);   /* default 760 */
VDOSIM_EXPORT void vdosim_set_charger_raw(int raw);   /* default 0 */
VDOSIM_EXPORT void vdosim_set_cell_temp_raw(int raw); /* default 500 */
/* DeviceState code: 1 Finished, 2 Running, ... (leaves live mode). */
VDOSIM_EXPORT void vdosim_set_state(int state);
VDOSIM_EXPORT int vdosim_state(void);
VDOSIM_EXPORT int vdosim_is_live(void);
VDOSIM_EXPORT void vdosim_set_seconds(uint32_t seconds);
/* Memory card: FAT type (0: no file system) and size in 512-byte sectors
 * (0: damaged). Default FAT16 on 3862528 sectors, a 2 GB card. */
VDOSIM_EXPORT void vdosim_set_memory_info(int fatType, uint32_t sectors);
/* Firmware text; terminated 0 leaves the zero byte out of the reply. */
VDOSIM_EXPORT void vdosim_set_firmware(const char *text, int terminated);
/* How long FormatMemory takes in real time (step mode: instant). */
VDOSIM_EXPORT void vdosim_set_format_duration_ms(int ms);
/* While on, a FormatMemory is not answered: its reply stays pending (a read
 * waits for it within the pipe time-out) until this is set back to 0, which
 * lets the format complete at once. */
VDOSIM_EXPORT void vdosim_hold_format(int on);
VDOSIM_EXPORT void vdosim_set_level_offset(float db);
VDOSIM_EXPORT void vdosim_set_settings(const uint8_t record[256]);
VDOSIM_EXPORT void vdosim_get_settings(uint8_t out[256]);

#ifdef __cplusplus
}
#endif

#endif /* VT_VDOSIM_CONTROL_H */
