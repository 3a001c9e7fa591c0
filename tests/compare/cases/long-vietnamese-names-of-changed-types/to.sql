create type public."loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_tài_chính" as enum ('gtgt', 'ban_hang');
create domain public."giá_trị_thanh_toán_của_hóa_đơn_điện_tử_bộ_tc_vn" as numeric(18,2) not null check (value >= 0);
create table public."loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_tà_qav_old" (id integer primary key, ghi_chu text);
create table public.hoa_don (
    id integer primary key,
    loai public."loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_tài_chính" not null default 'gtgt',
    tien public."giá_trị_thanh_toán_của_hóa_đơn_điện_tử_bộ_tc_vn"
);
