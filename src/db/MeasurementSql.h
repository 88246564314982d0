#pragma once
// The statements through which measurements reach BL_DATA, shared by the store operations of
// the data module and the filing of measurements kept on the workstation.

namespace measurement_sql {

inline const char* const kInsert =
    "insert into bl_data(dt, dt_probe, probe_type, muka_sort_id, silos_num, recipient_id, user_id, "
    "beliznomer_id, belizna, comments, period) values (:dt, :dt_probe, :probe_type, :muka_sort_id, "
    ":silos_num, :recipient_id, :user_id, :beliznomer_id, :belizna, :comments, :period)";
inline const char* const kCount =
    "select count(*) from bl_data where (period = :period) and (probe_type = 1) and "
    "(muka_sort_id = :muka_sort_id) and (silos_num = :silos_num) and (dt_delete is null)";
inline const char* const kDelete =
    "update bl_data set dt_delete = :dt_delete where (period = :period) and (probe_type = 1) and "
    "(muka_sort_id = :muka_sort_id) and (silos_num = :silos_num) and (dt_delete is null)";
// Taken first by whoever replaces a shift average: a second workstation replacing an average
// of the same grade waits here until the first has committed, and then sees the first one's row.
inline const char* const kLockGrade = "select id from bl_muka_sort where id = :muka_sort_id with lock";
// A row filed from the workstation's own queue is told by the moment of its "Ok" with its
// sample time, meter, user, kind and whiteness: rows are never written twice for one record.
// Retired rows count too: a row filed and later retired was filed.
inline const char* const kFiled =
    "select count(*) from bl_data where (dt = :dt) and (dt_probe = :dt_probe) and "
    "(beliznomer_id = :beliznomer_id) and (user_id = :user_id) and (probe_type = :probe_type) and "
    "(belizna = cast(:belizna as decimal(5,2)))";

} // namespace measurement_sql
