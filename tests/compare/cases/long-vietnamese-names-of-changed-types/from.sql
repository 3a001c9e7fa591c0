-- A 63-byte enumeration that loses a label and a 63-byte domain whose base type changes: both
-- step aside under scratch names made from their own, which must be cut between characters.
-- A table already bears the enumeration's first scratch name.
create type public."loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_tài_chính" as enum ('gtgt', 'ban_hang', 'cu_khong_dung');
create domain public."giá_trị_thanh_toán_của_hóa_đơn_điện_tử_bộ_tc_vn" as numeric(12,2) not null check (value >= 0);
create table public."loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_tà_qav_old" (id integer primary key, ghi_chu text);
create table public.hoa_don (
    id integer primary key,
    loai public."loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_tài_chính" not null default 'gtgt',
    tien public."giá_trị_thanh_toán_của_hóa_đơn_điện_tử_bộ_tc_vn"
);
insert into public."loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_tà_qav_old" values (1, 'Giữ nguyên');
insert into public.hoa_don values (1, 'gtgt', 1500000.50), (2, 'ban_hang', 0), (3, 'gtgt', 2750.00);
