-- Documents inherit a common header. The master adds a column and a check to the parent and
-- changes a default and a type there (the children follow by themselves), makes a plain table
-- a child, and takes a child out of the family.
create table chung_tu (
    id integer not null,
    ngay date default current_date,
    so_tien numeric(12, 2),
    constraint chung_tu_id check (id > 0)
);
create table phieu_thu (nguoi_nop text) inherits (chung_tu);
create table phieu_chi (nguoi_nhan text) inherits (chung_tu);
create table hoa_don (
    id integer not null,
    ngay date default current_date,
    so_tien numeric(12, 2),
    so_hd text
);
create table phieu_nhap (ghi_chu text, constraint phieu_nhap_id check (id > 0)) inherits (chung_tu);
insert into phieu_thu values (1, date '2024-01-02', 100, 'An');
insert into phieu_chi values (2, date '2024-01-03', 50.5, 'Binh');
insert into hoa_don values (3, date '2024-02-01', 70, 'HD01');
insert into phieu_nhap values (4, date '2024-02-02', 1, 'x');
