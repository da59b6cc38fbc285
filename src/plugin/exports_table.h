// The exports: ordinal, name, bytes of arguments (stdcall).  The build
// writes the module-definition file from these lines, so this is the one
// place that names them.
VL_EXPORT(1, GetLogEx, 4)
VL_EXPORT(2, GetEvents, 4)
VL_EXPORT(3, GetData, 4)
VL_EXPORT(4, ProcessData, 4)
VL_EXPORT(5, ShowOptionsDialog, 4)
VL_EXPORT(6, MultiThreadSupport, 4)
VL_EXPORT(7, GetCustomCommands, 4)
VL_EXPORT(8, GetPluginIntfVersion, 0)
VL_EXPORT(9, GetAppMinVersion, 4)
VL_EXPORT(10, GetModuleType, 4)
VL_EXPORT(11, GetModuleDescription, 4)
VL_EXPORT(12, ExecutePluginCommand, 4)
