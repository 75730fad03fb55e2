/* cvsimdrv: a kernel driver that stands in for the adapter's own driver, so
 * that the shipped programs reach a simulated adapter exactly as they reach
 * a real one: CreateFileA on "\\.\CV_NIC".."\\.\CV_NIC3" and DeviceIoControl
 * with the request blocks.
 *
 * At start it asks the simulator host (simhost.exe) which device numbers
 * its rig has and creates one device with its symbolic link for each, so a
 * device number the rig lacks does not open (error 2), as with the real
 * driver. Each device-control call is checked (control code, block length)
 * and its block relayed to the host over the host's named pipe; the reply
 * block and the host's verdict go back to the caller. One request at a time:
 * the pipe and its message buffer are guarded by one mutex.
 *
 * Host failures never hang a caller: a host that ended breaks the pipe, the
 * request fails with STATUS_DEVICE_NOT_CONNECTED (error 1167), and the next
 * request opens the pipe again, so a restarted host is picked up. */
#include <ntifs.h>

#include "simhost_protocol.h"

#define CV_IOCTL_REQUEST CTL_CODE(FILE_DEVICE_UNKNOWN, 0x806, METHOD_BUFFERED, FILE_ANY_ACCESS) /* 0x222018 */
#define CV_LONG_BLOCK 2088u
#define CV_SHORT_BLOCK 552u
#define CV_DEVICE_COUNT 4
#define CV_POOL_TAG 0x76536643u /* "CfSv" */

/* Win32 error codes a host may report, and what the caller sees instead. */
#define CV_ERROR_FILE_NOT_FOUND 2u
#define CV_ERROR_INVALID_HANDLE 6u
#define CV_ERROR_INVALID_PARAMETER 87u

typedef struct CvDeviceExtension {
    ULONG number;
} CvDeviceExtension;

static const WCHAR* const kDeviceNames[CV_DEVICE_COUNT] = {
    L"\\Device\\CvSimNic0", L"\\Device\\CvSimNic1", L"\\Device\\CvSimNic2", L"\\Device\\CvSimNic3"};
static const WCHAR* const kLinkNames[CV_DEVICE_COUNT] = {
    L"\\DosDevices\\CV_NIC", L"\\DosDevices\\CV_NIC1", L"\\DosDevices\\CV_NIC2", L"\\DosDevices\\CV_NIC3"};

/* The connection to the host: the pipe (NULL while closed) and the one
 * message buffer, both under g_pipe_lock. */
static KMUTEX g_pipe_lock;
static HANDLE g_pipe;
static UCHAR* g_message;

/* ---- the pipe ---------------------------------------------------------- */

static void close_pipe(void) {
    if (g_pipe != NULL) ZwClose(g_pipe);
    g_pipe = NULL;
}

/* A kernel handle: device-control calls arrive in the callers' processes. */
static NTSTATUS open_pipe(void) {
    UNICODE_STRING name;
    OBJECT_ATTRIBUTES attributes;
    IO_STATUS_BLOCK io;
    FILE_PIPE_INFORMATION mode;
    NTSTATUS status;

    RtlInitUnicodeString(&name, L"\\Device\\NamedPipe\\" CV_SIMHOST_PIPE_NAME_W);
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    status = ZwCreateFile(&g_pipe, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &attributes, &io, NULL, 0, 0,
                          FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, NULL, 0);
    if (!NT_SUCCESS(status)) {
        g_pipe = NULL;
        return status;
    }
    /* Each reply is read as one message. */
    mode.ReadMode = FILE_PIPE_MESSAGE_MODE;
    mode.CompletionMode = FILE_PIPE_QUEUE_OPERATION;
    status = ZwSetInformationFile(g_pipe, &io, &mode, sizeof(mode), FilePipeInformation);
    if (!NT_SUCCESS(status)) close_pipe();
    return status;
}

static NTSTATUS write_message(ULONG length) {
    IO_STATUS_BLOCK io;
    NTSTATUS status = ZwWriteFile(g_pipe, NULL, NULL, NULL, &io, g_message, length, NULL, NULL);
    if (NT_SUCCESS(status) && io.Information != length) status = STATUS_IO_DEVICE_ERROR;
    return status;
}

/* Sends the request in g_message and reads the reply into it. A request
 * that could not be written on a pipe opened earlier (the host was
 * restarted) is written once more on a new pipe: the host never saw it.
 * Once written, a request is never sent again. */
static NTSTATUS exchange(ULONG request_length, ULONG* reply_length) {
    IO_STATUS_BLOCK io;
    NTSTATUS status = STATUS_SUCCESS;
    BOOLEAN reopened = FALSE;

    if (g_pipe == NULL) {
        status = open_pipe();
        reopened = TRUE;
    }
    if (NT_SUCCESS(status)) status = write_message(request_length);
    if (!NT_SUCCESS(status) && !reopened) {
        close_pipe();
        status = open_pipe();
        if (NT_SUCCESS(status)) status = write_message(request_length);
    }
    if (NT_SUCCESS(status))
        status = ZwReadFile(g_pipe, NULL, NULL, NULL, &io, g_message, CV_HOST_MAX_MESSAGE, NULL, NULL);
    if (!NT_SUCCESS(status)) {
        close_pipe();
        return STATUS_DEVICE_NOT_CONNECTED;
    }
    *reply_length = (ULONG)io.Information;
    return STATUS_SUCCESS;
}

/* ---- requests to the host ---------------------------------------------- */

static CvHostHeader* message_header(void) { return (CvHostHeader*)g_message; }

static void lock_pipe(void) { KeWaitForSingleObject(&g_pipe_lock, Executive, KernelMode, FALSE, NULL); }

static void unlock_pipe(void) { KeReleaseMutex(&g_pipe_lock, FALSE); }

static NTSTATUS status_of_host_error(uint32_t error) {
    switch (error) {
        case CV_ERROR_FILE_NOT_FOUND: return STATUS_NO_SUCH_DEVICE;
        case CV_ERROR_INVALID_HANDLE: return STATUS_INVALID_HANDLE;
        case CV_ERROR_INVALID_PARAMETER: return STATUS_INVALID_PARAMETER;
        default: return STATUS_UNSUCCESSFUL; /* error 31, a device that failed the request */
    }
}

/* A reply that does not answer the request leaves the pipe out of step:
 * it is closed, and the next request starts on a new one. */
static NTSTATUS reply_out_of_step(void) {
    close_pipe();
    return STATUS_DEVICE_PROTOCOL_ERROR;
}

static NTSTATUS take_block_reply(UCHAR* block, ULONG length, ULONG reply_length) {
    const CvHostHeader* reply = message_header();
    if (reply_length < CV_HOST_HEADER_SIZE || reply->kind != CV_HOST_BLOCK) return reply_out_of_step();
    if (reply->error != 0) return status_of_host_error(reply->error);
    if (reply->length != length || reply_length != CV_HOST_HEADER_SIZE + length) return reply_out_of_step();
    RtlCopyMemory(block, g_message + CV_HOST_HEADER_SIZE, length);
    return STATUS_SUCCESS;
}

static NTSTATUS relay_block(ULONG device, UCHAR* block, ULONG length) {
    CvHostHeader* header = message_header();
    ULONG reply_length = 0;
    NTSTATUS status;

    lock_pipe();
    header->kind = CV_HOST_BLOCK;
    header->device = device;
    header->length = length;
    header->error = 0;
    RtlCopyMemory(g_message + CV_HOST_HEADER_SIZE, block, length);
    status = exchange(CV_HOST_HEADER_SIZE + length, &reply_length);
    if (NT_SUCCESS(status)) status = take_block_reply(block, length, reply_length);
    unlock_pipe();
    return status;
}

static NTSTATUS ask_device_mask(ULONG* mask) {
    CvHostHeader* header = message_header();
    ULONG reply_length = 0;
    NTSTATUS status;

    lock_pipe();
    header->kind = CV_HOST_DEVICES;
    header->device = 0;
    header->length = 0;
    header->error = 0;
    status = exchange(CV_HOST_HEADER_SIZE, &reply_length);
    if (NT_SUCCESS(status)) {
        if (reply_length != CV_HOST_HEADER_SIZE || header->kind != CV_HOST_DEVICES || header->error != 0)
            status = reply_out_of_step();
        else
            *mask = header->device & ((1u << CV_DEVICE_COUNT) - 1);
    }
    unlock_pipe();
    return status;
}

/* ---- dispatch ------------------------------------------------------------ */

static NTSTATUS complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

static NTSTATUS dispatch_open_close(PDEVICE_OBJECT device, PIRP irp) {
    (void)device;
    return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS dispatch_unsupported(PDEVICE_OBJECT device, PIRP irp) {
    (void)device;
    return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

/* A block goes both ways in one buffer of its own size: 2088 or 552 bytes. */
static BOOLEAN is_block_length(ULONG in_length, ULONG out_length) {
    return in_length == out_length && (in_length == CV_LONG_BLOCK || in_length == CV_SHORT_BLOCK);
}

static NTSTATUS dispatch_control(PDEVICE_OBJECT device, PIRP irp) {
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    const ULONG in_length = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG out_length = stack->Parameters.DeviceIoControl.OutputBufferLength;
    UCHAR* const block = (UCHAR*)irp->AssociatedIrp.SystemBuffer;
    const CvDeviceExtension* extension = (const CvDeviceExtension*)device->DeviceExtension;
    NTSTATUS status;

    if (code != CV_IOCTL_REQUEST) return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    if (!is_block_length(in_length, out_length) || block == NULL) return complete(irp, STATUS_INVALID_PARAMETER, 0);
    status = relay_block(extension->number, block, in_length);
    return complete(irp, status, NT_SUCCESS(status) ? out_length : 0);
}

/* ---- devices ------------------------------------------------------------- */

static void delete_devices(PDRIVER_OBJECT driver) {
    while (driver->DeviceObject != NULL) {
        PDEVICE_OBJECT device = driver->DeviceObject;
        const CvDeviceExtension* extension = (const CvDeviceExtension*)device->DeviceExtension;
        UNICODE_STRING link;
        RtlInitUnicodeString(&link, kLinkNames[extension->number]);
        IoDeleteSymbolicLink(&link);
        IoDeleteDevice(device);
    }
}

static NTSTATUS create_device(PDRIVER_OBJECT driver, ULONG number) {
    UNICODE_STRING name;
    UNICODE_STRING link;
    PDEVICE_OBJECT device = NULL;
    NTSTATUS status;

    RtlInitUnicodeString(&name, kDeviceNames[number]);
    status = IoCreateDevice(driver, sizeof(CvDeviceExtension), &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) return status;
    ((CvDeviceExtension*)device->DeviceExtension)->number = number;
    RtlInitUnicodeString(&link, kLinkNames[number]);
    status = IoCreateSymbolicLink(&link, &name);
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(device);
        return status;
    }
    device->Flags |= DO_BUFFERED_IO;
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

static NTSTATUS create_devices(PDRIVER_OBJECT driver, ULONG mask) {
    ULONG number;
    if (mask == 0) return STATUS_NO_SUCH_DEVICE;
    for (number = 0; number < CV_DEVICE_COUNT; ++number) {
        NTSTATUS status;
        if ((mask & (1u << number)) == 0) continue;
        status = create_device(driver, number);
        if (!NT_SUCCESS(status)) {
            delete_devices(driver);
            return status;
        }
    }
    return STATUS_SUCCESS;
}

/* ---- load and unload ----------------------------------------------------- */

static void release_connection(void) {
    close_pipe();
    if (g_message != NULL) ExFreePoolWithTag(g_message, CV_POOL_TAG);
    g_message = NULL;
}

static void driver_unload(PDRIVER_OBJECT driver) {
    delete_devices(driver);
    release_connection();
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
    ULONG mask = 0;
    NTSTATUS status;
    (void)registry_path;

    KeInitializeMutex(&g_pipe_lock, 0);
    g_pipe = NULL;
    g_message = (UCHAR*)ExAllocatePoolWithTag(NonPagedPool, CV_HOST_MAX_MESSAGE, CV_POOL_TAG);
    if (g_message == NULL) return STATUS_INSUFFICIENT_RESOURCES;

    driver->MajorFunction[IRP_MJ_CREATE] = dispatch_open_close;
    driver->MajorFunction[IRP_MJ_CLOSE] = dispatch_open_close;
    driver->MajorFunction[IRP_MJ_CLEANUP] = dispatch_open_close;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = dispatch_control;
    driver->MajorFunction[IRP_MJ_READ] = dispatch_unsupported;
    driver->MajorFunction[IRP_MJ_WRITE] = dispatch_unsupported;
    driver->DriverUnload = driver_unload;

    /* Without a host there is no rig to stand for: the driver does not start. */
    status = ask_device_mask(&mask);
    if (NT_SUCCESS(status)) status = create_devices(driver, mask);
    if (!NT_SUCCESS(status)) {
        DbgPrint("cvsimdrv: no devices from the simulator host (status 0x%08lx)\n", (unsigned long)status);
        release_connection();
    }
    return status;
}
