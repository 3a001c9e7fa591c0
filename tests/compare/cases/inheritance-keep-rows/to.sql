create table chung_tu (
    id integer not null,
    ngay date default '2024-01-01',
    so_tien numeric(14, 2),
    dien_giai text,
    constraint chung_tu_id check (id > 0),
    constraint chung_tu_tien check (so_tien >= 0)
);
create table phieu_thu (nguoi_nop text) inherits (chung_tu);
create table phieu_chi (nguoi_nhan text) inherits (chung_tu);
alter table phieu_chi alter ngay set default '2023-12-31';
create table hoa_don (
    id integer not null,
    ngay date default '2024-01-01',
    so_tien numeric(14, 2),
    so_hd text,
    dien_giai text,
    constraint chung_tu_id check (id > 0),
    constraint chung_tu_tien check (so_tien >= 0)
);
alter table hoa_don inherit chung_tu;
create table phieu_nhap (
    id integer not null,
    ngay date default current_date,
    so_tien numeric(12, 2),
    ghi_chu text,
    constraint phieu_nhap_id check (id > 0)
);
